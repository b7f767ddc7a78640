#pragma once

// The ID3v1.1 trailer of music files (the last 128 bytes) and its text form
// ID3TagText: nine parts joined by "|" (TAG, title, artist, album, year,
// comment, an empty version part, track number, genre name). Tag bytes are
// Windows-1252; text is UTF-8. Genre numbers are mapped through the library
// database's SpinnerGenre table. ReadID3, EncodeTrailer, WriteID3 and
// FormReadID3 trap and log their own failures; the genre look-ups and the
// file routines below them (ReadFileTrailer, ReadID3Trailer,
// WriteFileTrailer) throw, as each says.

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/file_descriptor.h"

namespace kvo::maintenance {

class Logger;

inline constexpr std::size_t kTrailerSize = 128;
// Field widths in the order of the trailer and of the parts of ID3TagText.
inline constexpr std::array<int, 9> kID3Widths = {3, 30, 30, 30, 4, 28, 1, 1, 1};
// The genre number written for a genre name the table does not know.
inline constexpr int kUnknownGenre = 12;

// Genre names by ID3v1 genre number (table SpinnerGenre). Both look-ups throw
// on a database failure.
class GenreTable {
 public:
  virtual ~GenreTable() = default;
  virtual std::optional<std::string> NameOf(int genre_id) = 0;
  virtual std::optional<int> IdOf(std::string_view name) = 0;
};

// The genre names of a run (gGenreNames): "" where the table has none.
using GenreNames = std::array<std::string, 256>;

// One character per non-zero byte, bytes read as Windows-1252, zero bytes dropped.
std::string ConvertTheBinary(std::string_view bytes);

// Exactly `width` bytes: the Windows-1252 codes of the text's first characters,
// zero-padded. A character Windows-1252 cannot hold is written as "?", as
// Windows' own conversion writes it.
std::string EncodeTheBinary(std::string_view text, int width);

// The text as a tag field holds it once written (and read back): every
// character Windows-1252 cannot hold is "?", zero characters are dropped.
std::string AsWrittenInTag(std::string_view text);

// The file's tag as ID3TagText, or "" when it has none (128 bytes or shorter,
// or no "TAG" marker). A file that cannot be read is logged ("ReadID3
// Management") and gives "".
std::string ReadID3(Logger& log, GenreTable& genres, const std::string& path);

// The 128 bytes WriteID3 writes for a tag text; nothing when the text has not
// exactly nine parts. A genre or track number that does not fit in a byte is
// logged ("WriteID3 Management") and written as WriteID3 writes it.
std::optional<std::string> EncodeTrailer(Logger& log, GenreTable& genres, std::string_view tag_text);

// Replaces the file's tag, or appends one when it has none. False when the
// text has not exactly nine parts (the file is not touched) or when the file
// could not be written (logged "WriteID3 Management"; the file keeps its old
// content).
bool WriteID3(Logger& log, GenreTable& genres, const std::string& path, std::string_view tag_text);

// Which file a trailer was read from, as it was then.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;  // nanoseconds since the epoch
  bool operator==(const FileIdentity&) const = default;
};

// Which file a stat describes, as it is now.
FileIdentity IdentityOf(const struct stat& info) noexcept;

// What statx says of a file: which file it is, its size and times.
struct FileStat {
  std::uintmax_t size = 0;
  std::int64_t modified_ns = 0;  // nanoseconds since the epoch
  std::uint64_t device = 0;      // the file's device and inode: which file it is
  std::uint64_t inode = 0;
  std::int64_t born_ns = 0;  // when the file was made, where its file system says; else 0
  FileIdentity Identity() const noexcept { return {device, inode, modified_ns}; }
};
// The stat of what statx gave for kFileStatFields.
FileStat StatOf(const struct statx& info) noexcept;

// A file's stat and trailer (the last 128 bytes of a file longer than 128
// bytes; nothing for a shorter file), from one open and one read. Throws
// std::runtime_error when the file cannot be read.
struct FileTrailer : FileStat {
  std::optional<std::string> trailer;
};
FileTrailer ReadFileTrailer(const std::string& path);
// The same through the file already open (for reading) as `fd`; `path` names it in the errors.
FileTrailer ReadFileTrailer(int fd, const std::string& path);

// The statx fields ReadFileTrailer reads.
inline constexpr unsigned kFileStatFields = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO | STATX_BTIME;

// The trailer of ReadFileTrailer alone. Throws as it does.
std::optional<std::string> ReadID3Trailer(const std::string& path);

// "WHAT: " and the text of errno: the message of a failed system call on a
// music file or the tag journal.
std::string SystemErrorText(const std::string& what);
// The same failure to throw: its text is SystemErrorText's, its code errno's
// (a fault of the house, told with what to do).
std::system_error SystemFailure(const std::string& what);

// How WriteFileTrailer writes a file's 128 tag bytes.
struct TrailerPlace {
  // What the file's last 128 bytes hold now, written over; none: the tag is
  // appended (the file has none).
  std::optional<std::string> old_trailer;
  // The file's size when its old trailer was read; a file of another size
  // was changed since and is left alone. None: any size.
  std::optional<std::uint64_t> size;
  // The file is synced before the call returns; else the caller syncs its
  // file system later (through the descriptor returned).
  bool sync = true;
  // The file the old trailer was read from, as it was then; another file
  // in its place, or the file changed since, is left alone. None: any.
  std::optional<FileIdentity> file;
};

// The one writer of a file's trailer: writes `trailer` at the end of the
// file at `path`, as `place` says. A write that fails is undone where the
// system lets it (the old trailer written again, an append cut off), so the
// file never keeps half a tag. Returns the descriptor the file was written
// through. Throws std::runtime_error: "Cannot open PATH for writing: why",
// "Cannot read the size of PATH: why", "Cannot write PATH: the file changed
// since its tag was read", "Cannot write PATH: why".
FileDescriptor WriteFileTrailer(const std::string& path, std::string_view trailer, const TrailerPlace& place);
// The same through the file already open (for writing) as `fd`; `path` names it in the errors.
FileDescriptor WriteFileTrailer(FileDescriptor fd, const std::string& path, std::string_view trailer,
                                const TrailerPlace& place);

// Where a reader takes a file's trailer from (ReadID3Trailer, or a scan that keeps what it read).
using TrailerSource = std::function<std::optional<std::string>(const std::string& path)>;

// The window reader's text of a trailer: "" without the "TAG" marker.
std::string FormTagText(std::string_view trailer, const GenreNames& names);
// Its text up to the genre name ("" without the marker): FormTagText is this,
// the genre's name and "|". It needs no genre names, so it can be made first.
std::string TagTextBeforeGenre(std::string_view trailer);

// Where a reader takes a file's FormTagText from (a scan that keeps its reads).
using TagTextSource = std::function<std::string(const std::string& path)>;

// True when the trailer is an ID3v1 tag whose title names `title` and whose
// artist, where it has one, names `artist`: each as a field of the tag holds
// it once written and read back, letter case and blanks at either end aside.
bool TagNamesSong(std::string_view trailer, std::string_view title, std::string_view artist);

// The maintenance window's own reader: as ReadID3, with the genre name taken
// from `names` and one more "|" after it; logs "Read ID3 File Error:".
std::string FormReadID3(Logger& log, const GenreNames& names, const std::string& path,
                        const TrailerSource& source = ReadID3Trailer);
// The same reader, its text from `source`.
std::string FormReadID3(Logger& log, const std::string& path, const TagTextSource& source);

}  // namespace kvo::maintenance
