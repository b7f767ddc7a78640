/*
 * Reads, decodes, builds and writes the ID3v1 tag in the last bytes of a music file.
 * ReadFileTrailer fetches the raw trailer, and ConvertTheBinary and TextBeforeGenre turn it into
 * text whose parts are separated by "|". For writing, EncodeTrailer turns such text back into
 * bytes, and WriteFileTrailer puts them over the old tag or at the end of the file. The low-level
 * functions throw, with the system's error taken from errno; ReadID3, WriteID3 and FormReadID3 run
 * their steps under an ErrorTrap.
 */
#include "maintenance/id3/id3_tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "common/cp1252.h"
#include "common/text.h"
#include "common/vb.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/window/logger.h"

namespace kvo::maintenance {
namespace {

// The marker counts in any letter case. Callers go on to read offsets up to 127, so the trailer
// they pass must be whole.
bool HasMarker(std::string_view trailer) { return ToUpperAscii(ConvertTheBinary(trailer.substr(0, 3))) == "TAG"; }

// Parts 0 to 7 and the separator before the genre: "TAG|title|artist|album|year|" and the comment block.
std::string TextBeforeGenre(std::string_view t) {
  std::string result = "TAG|";
  result += ConvertTheBinary(t.substr(3, 30)) + "|";
  result += ConvertTheBinary(t.substr(33, 30)) + "|";
  result += ConvertTheBinary(t.substr(63, 30)) + "|";
  result += ConvertTheBinary(t.substr(93, 4)) + "|";
  const std::string_view comment = t.substr(97, 30);
  // A zero followed by a byte that is not zero, at offsets 125 and 126, means the last byte is a
  // track number: 0 and 7 give "comment||7|". Otherwise all 30 bytes are comment and "|||" leaves
  // the track part empty, so the number of parts is the same.
  if (comment[28] == '\0' && comment[29] != '\0') {
    result += ConvertTheBinary(comment.substr(0, 28)) + "||" +
              std::to_string(static_cast<unsigned>(static_cast<std::uint8_t>(comment[29]))) + "|";
  } else {
    result += ConvertTheBinary(comment) + "|||";
  }
  return result;
}

}  // namespace

std::string SystemErrorText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Takes errno as it stands, so it must be called before another system call can overwrite it.
std::system_error SystemFailure(const std::string& what) { return {errno, std::generic_category(), what}; }

namespace {

// Nanoseconds since the epoch of a time statx gives.
std::int64_t Nanoseconds(const struct statx_timestamp& time) noexcept {
  // For times before the epoch the seconds are negative and the nanoseconds still count forward:
  // -1 and 500000000 give -500000000.
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

// A file replaced under the same name normally differs by its inode, and one rewritten in place by
// its modification time.
FileIdentity IdentityOf(const struct stat& info) noexcept {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

FileStat StatOf(const struct statx& info) noexcept {
  FileStat stat;
  stat.size = info.stx_size;
  stat.modified_ns = Nanoseconds(info.stx_mtime);
  // Packed as st_dev is, so that the number compares equal to the device IdentityOf gives.
  stat.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  stat.inode = info.stx_ino;
  // The birth time is filled only where the file system reports one; otherwise the field keeps its
  // default.
  if ((info.stx_mask & STATX_BTIME) != 0) stat.born_ns = Nanoseconds(info.stx_btime);
  return stat;
}

FileTrailer ReadFileTrailer(const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) throw SystemFailure("Cannot read file " + path);
  return ReadFileTrailer(fd.Get(), path);
}

FileTrailer ReadFileTrailer(int fd, const std::string& path) {
  struct statx info {};
  FileTrailer read;
  // The empty path with AT_EMPTY_PATH asks about the open descriptor, so the size, times and
  // trailer belong to one file even if the name is given to another meanwhile.
  if (::statx(fd, "", AT_EMPTY_PATH, kFileStatFields, &info) != 0) throw SystemFailure("Cannot read file " + path);
  // A folder can also be opened for reading, so the type has to be tested here.
  if (!S_ISREG(info.stx_mode)) throw HouseFault("Cannot read file " + path + ": not a file");
  static_cast<FileStat&>(read) = StatOf(info);
  const auto size = static_cast<off_t>(info.stx_size);
  // A file of exactly kTrailerSize bytes or fewer is no failure: its trailer stays absent.
  if (size > static_cast<off_t>(kTrailerSize)) {
    read.trailer.emplace(kTrailerSize, '\0');
    errno = EIO;  // a short read sets none
    const ssize_t n = ::pread(fd, read.trailer->data(), kTrailerSize, size - static_cast<off_t>(kTrailerSize));
    if (n != static_cast<ssize_t>(kTrailerSize)) throw SystemFailure("Cannot read file " + path);
  }
  return read;
}

std::optional<std::string> ReadID3Trailer(const std::string& path) { return ReadFileTrailer(path).trailer; }

FileDescriptor WriteFileTrailer(const std::string& path, std::string_view trailer, const TrailerPlace& place) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.IsOpen()) throw SystemFailure("Cannot open " + path + " for writing");
  return WriteFileTrailer(std::move(fd), path, trailer, place);
}

// Compares the open file with what the caller read, writes, and on a failed write tries to put the
// old end of the file back before it throws. The descriptor comes back still open, for the caller
// to go on with the same file.
FileDescriptor WriteFileTrailer(FileDescriptor fd, const std::string& path, std::string_view trailer,
                                const TrailerPlace& place) {
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) throw SystemFailure("Cannot read the size of " + path);
  const FileIdentity identity = IdentityOf(info);
  // Each check is made only when the caller gave the value; WriteID3 gives neither.
  if ((place.size && static_cast<std::uint64_t>(info.st_size) != *place.size) ||
      (place.file && identity != *place.file)) {
    throw HouseFault("Cannot write " + path +
                     ": the file changed since its tag was read (another program wrote it): run again");
  }
  // With an old tag the new one takes its place: in a file of 1000 bytes with a trailer of 128,
  // writing starts at 872. Without one it starts at 1000 and the file grows.
  const off_t at = place.old_trailer ? info.st_size - static_cast<off_t>(kTrailerSize) : info.st_size;
  if (WriteAll(fd.Get(), trailer, at) != trailer.size()) {
    // The error is made first because the repair calls below may change errno.
    const std::system_error error = SystemFailure("Cannot write " + path);
    // The old tag whole again, or the append cut off, where the system lets it.
    if (place.old_trailer) {
      (void)WriteAll(fd.Get(), *place.old_trailer, at);
    } else {
      (void)::ftruncate(fd.Get(), info.st_size);
    }
    throw error;
  }
  // Some write errors show only when the data goes to the disk, so a caller that asks for sync
  // learns of them here.
  if (place.sync && ::fsync(fd.Get()) != 0) {
    const std::system_error error = SystemFailure("Cannot write " + path);
    if (!place.old_trailer) (void)::ftruncate(fd.Get(), info.st_size);
    throw error;
  }
  return fd;
}

std::string FormTagText(std::string_view trailer, const GenreNames& names) {
  if (!HasMarker(trailer)) return {};
  // The cast keeps the index from 0 to 255; where char is signed, byte 200 would otherwise become
  // -56.
  return TextBeforeGenre(trailer) + names[static_cast<std::uint8_t>(trailer[127])] + "|";
}

std::string TagTextBeforeGenre(std::string_view trailer) {
  return HasMarker(trailer) ? TextBeforeGenre(trailer) : std::string();
}

// Zero bytes are dropped wherever they stand, which removes a field's padding but also joins what
// lies around it: "AB", a zero and "C" give "ABC".
std::string ConvertTheBinary(std::string_view bytes) {
  std::string result;
  for (const char b : bytes) {
    if (b != '\0') AppendUtf8(result, Cp1252ToCodePoint(static_cast<std::uint8_t>(b)));
  }
  return result;
}

// The width counts characters, as each takes one byte in CP1252. Longer text is cut, shorter text
// is filled up with zeros, and a character CP1252 lacks becomes "?". The width must not be
// negative.
std::string EncodeTheBinary(std::string_view text, int width) {
  std::string bytes(static_cast<std::size_t>(width), '\0');
  const std::vector<char32_t> characters = Utf8CodePoints(text);
  const std::size_t count = std::min(characters.size(), bytes.size());
  for (std::size_t k = 0; k < count; ++k) {
    bytes[k] = static_cast<char>(CodePointToCp1252(characters[k]).value_or(static_cast<std::uint8_t>('?')));
  }
  return bytes;
}

// The width is the text's own length, so nothing is cut and only characters without a CP1252 byte
// change: "Ω" comes back as "?".
std::string AsWrittenInTag(std::string_view text) {
  return ConvertTheBinary(EncodeTheBinary(text, static_cast<int>(Utf8CodePoints(text).size())));
}

// The wanted names are put through the tag's own encoding before they are compared, so a title of
// 40 characters matches a field that holds its first 30. An empty title in the tag never matches,
// while an empty artist is not held against the song.
bool TagNamesSong(std::string_view trailer, std::string_view title, std::string_view artist) {
  if (trailer.size() != kTrailerSize || !HasMarker(trailer)) return false;
  const auto names = [&](std::size_t at, int width, std::string_view name) {
    return FoldedEquals(Trim(ConvertTheBinary(trailer.substr(at, static_cast<std::size_t>(width)))),
                        Trim(ConvertTheBinary(EncodeTheBinary(name, width))));
  };
  const std::string_view tag_title = trailer.substr(3, static_cast<std::size_t>(kID3Widths[1]));
  if (Trim(ConvertTheBinary(tag_title)).empty() || !names(3, kID3Widths[1], title)) return false;
  const std::string_view tag_artist = trailer.substr(33, static_cast<std::size_t>(kID3Widths[2]));
  return Trim(ConvertTheBinary(tag_artist)).empty() || names(33, kID3Widths[2], artist);
}

std::string ReadID3(Logger& log, GenreTable& genres, const std::string& path) {
  ErrorTrap trap(log, "ReadID3 Management");
  trap.SetDescriptionInMessage(true);
  std::optional<std::string> trailer;
  trap.Line(10, [&] { trailer = ReadID3Trailer(path); });
  if (!trailer || !HasMarker(*trailer)) return {};
  std::string result = TextBeforeGenre(*trailer);
  const int genre = static_cast<std::uint8_t>((*trailer)[127]);
  // A genre number the table does not name leaves the last part of the text empty.
  trap.Line(80, [&] {
    if (auto name = genres.NameOf(genre)) result += *name;
  });
  return result;
}

std::optional<std::string> EncodeTrailer(Logger& log, GenreTable& genres, std::string_view tag_text) {
  const std::vector<std::string> parts = Split(tag_text, "|");
  // The text must split into exactly one part for each width, so a "|" inside a title makes one
  // too many and the whole text is refused.
  if (parts.size() != kID3Widths.size()) return std::nullopt;
  ErrorTrap trap(log, "WriteID3 Management");
  trap.SetDescriptionInMessage(true);

  int genre = kUnknownGenre;
  trap.Line(20, [&] {
    if (auto id = genres.IdOf(parts[8])) {
      if (*id < 0 || *id > 255) throw std::runtime_error("Invalid procedure call or argument: genre number " +
                                                         std::to_string(*id) + " does not fit in a byte");
      genre = *id;
    }
  });
  int track = 0;
  trap.Line(30, [&] {
    // Text that is not a number leaves the track at 0, which TextBeforeGenre reads as no track.
    if (!IsNumeric(parts[7])) return;
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. The range is tested after
    // rounding, so 255.4 passes as 255 and 255.5 is refused as 256.
    const double value = BankersRound(ToDouble(Variant(parts[7])));
    if (value < 0 || value > 255) throw std::runtime_error("Invalid procedure call or argument: track number " +
                                                           parts[7] + " does not fit in a byte");
    track = static_cast<int>(value);
  });

  std::string trailer;
  for (std::size_t i = 0; i < 7; ++i) trailer += EncodeTheBinary(parts[i], kID3Widths[i]);
  // Track and genre are raw bytes at the very end, where the readers look for them at offsets 126
  // and 127.
  trailer += static_cast<char>(track);
  trailer += static_cast<char>(genre);
  return trailer;
}

bool WriteID3(Logger& log, GenreTable& genres, const std::string& path, std::string_view tag_text) {
  const std::optional<std::string> trailer = EncodeTrailer(log, genres, tag_text);
  if (!trailer) return false;
  ErrorTrap trap(log, "WriteID3 Management");
  trap.SetDescriptionInMessage(true);

  bool saved = false;
  trap.Line(60, [&] {
    // Without the marker the last bytes are the file's own data, which writing over them would
    // destroy.
    std::optional<std::string> old = ReadID3Trailer(path);
    if (old && !HasMarker(*old)) old.reset();  // no tag: one is appended
    WriteFileTrailer(path, *trailer,
                     {.old_trailer = std::move(old), .size = std::nullopt, .sync = true, .file = std::nullopt});
    // Set last, so a read or write that throws leaves the result false.
    saved = true;
  });
  return saved;
}

std::string FormReadID3(Logger& log, const GenreNames& names, const std::string& path,
                        const TrailerSource& source) {
  // Wraps the trailer source as a source of tag text, so both forms share the trap below. A file
  // without a trailer gives empty text.
  return FormReadID3(log, path, [&](const std::string& file) {
    const std::optional<std::string> trailer = source(file);
    return trailer ? FormTagText(*trailer, names) : std::string();
  });
}

std::string FormReadID3(Logger& log, const std::string& path, const TagTextSource& source) {
  ErrorTrap trap(log, "Read ID3 File Error:");
  std::string text;
  // A source that throws leaves the text empty.
  trap.Line(10, [&] { text = source(path); });
  return text;
}

}  // namespace kvo::maintenance
