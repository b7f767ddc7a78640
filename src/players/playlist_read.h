#pragma once

// A playlist is found and read before a load touches any player: a file that
// is missing, cannot be read or holds nothing to play is refused with the
// reason, and what plays plays on. The read is the load's one read of the
// file: the check of a load and the kind that loads it then share it. The
// check reads no more of a long file than it needs to find an item that
// plays; the rest is read once, by the first that wants the whole text (a
// long playlist's background read), so the thread that checks a load reads
// a block or two of it whatever its length.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_descriptor.h"

namespace kvo {

// The error number of a playlist file that cannot be read ("Permission denied").
inline constexpr std::int32_t kErrPermissionDenied = 70;

// Whether an item line of a playlist names something the player can play.
using PlaylistItemCheck = std::function<bool(std::string_view item)>;

// A playlist file a load found, with as much of its text as was read; the
// rest is read by the first call of Whole. Any thread.
class PlaylistFile {
 public:
  // The file `path` of `size` bytes, open as `fd` after the bytes `begun`.
  PlaylistFile(std::filesystem::path path, FileDescriptor fd, std::string begun, std::uintmax_t size);
  // The file read whole.
  PlaylistFile(std::filesystem::path path, std::shared_ptr<const std::string> whole);
  PlaylistFile(const PlaylistFile&) = delete;
  PlaylistFile& operator=(const PlaylistFile&) = delete;

  // The whole file: the rest read by the first call (a later one waits for
  // it), and the file closed then. Throws VbError kErrPermissionDenied naming
  // the file and why when the rest cannot be read (every later call too).
  std::shared_ptr<const std::string> Whole();
  // The whole file has been read.
  bool IsWhole() const;
  // The length of the whole text: the file's size when it was found, until
  // it has been read.
  std::size_t Size() const;
  // Whether an item line of the file passes `plays` (every item passes when
  // it is empty), read on from where the reading stands only while no item
  // read so far does. Throws as Whole.
  bool AnItemPlays(const PlaylistItemCheck& plays);
  // `before` (what was found before this file, which may be long) is let go
  // of where this file is read whole, by the thread that reads it.
  void LetGoOfWhenRead(std::shared_ptr<PlaylistFile> before);

 private:
  // The text read so far, whole or not; false when the rest was not read.
  bool ReadBlock();
  [[noreturn]] void Fail(int cause);

  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  // Guarded by mutex_: either the whole text, or the file open with the
  // text read so far; or, once a read failed, what it said.
  std::shared_ptr<const std::string> whole_;
  FileDescriptor fd_;
  std::string begun_;
  std::uintmax_t size_ = 0;
  std::string failure_;
  std::shared_ptr<PlaylistFile> before_;
};

// A playlist file as a load found it; its text is read once (PlaylistFile).
struct PlaylistFound {
  std::string file_name;               // its name in its folder, in the letter case found there
  std::shared_ptr<PlaylistFile> file;  // never null
};

// A playlist file as a load read it.
struct PlaylistRead {
  std::string file_name;                    // its name in its folder, in the letter case found there
  std::shared_ptr<const std::string> text;  // the whole file (never null)
};

// The item lines of a playlist's text: every line that is not blank, not a
// "#" line (the .m3u header and its track lines) and not the jukebox's
// "CDJ Playlist V1.1" header, trimmed of blanks.
std::vector<std::string_view> PlaylistItems(std::string_view text);

// Whether an item line of the text passes `plays` (each item asked in turn
// until one does; any item passes when it is empty).
bool AnyItemPlays(std::string_view text, const PlaylistItemCheck& plays);

// Finds the playlist `file_name` of `folder` as ReadPlaylistIn, and reads of
// it only as much as the check of its items needs (a file that is not a
// regular one is read whole). It throws as ReadPlaylistIn; its file, read or
// not, is what a later find or read of the same unchanged file is given.
PlaylistFound FindPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                             const PlaylistItemCheck& plays = {});

// Reads the playlist `file_name` of `folder` whole: the file of that name, or
// else the one whose name equals it without regard to letter case (the first
// in name order when several do), so "party.m3u" finds "Party.m3u". Throws
// VbError naming the file and why, ending "; nothing was loaded": "is
// missing" (kErrFileNotFound), "cannot be read: <cause>"
// (kErrPermissionDenied), "holds nothing to play" (kErrInvalidCall) when no
// item line passes `plays` (every item passes when it is empty).
//
// The file is read once for a load: the text read last is kept, and a read
// of the same file while it is unchanged (its FileStamp) within
// kReadKeptFor gives that text again without reading the file, so a load
// checked before its kind loads it reads its file once however large it is.
// Any thread.
PlaylistRead ReadPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                            const PlaylistItemCheck& plays = {});

// How long a read is given again to a read of the same unchanged file.
inline constexpr std::chrono::seconds kReadKeptFor{10};

}  // namespace kvo
