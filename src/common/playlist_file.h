#pragma once

// The one reader of a playlist file, whatever reads it: a load's check, a
// player kind's background read of a long list, the media control, the
// fuzz target. A load opens the file once and reads it once: its check reads
// only as far as its first item that plays (a block or two of any length of
// file), and the rest is read by the one job that wants the whole text, with
// no lock that the host thread takes. A file written while it is read
// (rewritten in place, truncated, appended to, or replaced by another file
// renamed over it) is read again from its start, so that the text is always
// one whole file, never the beginning of one and the end of another (a file
// written within the last seconds, whose time of writing a write within the
// file system's clock tick would keep, is read twice and compared); a file
// removed while it is read is read to its end (it stays open): the file the
// load was given.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_descriptor.h"
#include "common/file_stamp.h"

namespace kvo {

// The error number of a playlist file that cannot be read ("Permission denied").
inline constexpr std::int32_t kErrPermissionDenied = 70;

// Whether an item line of a playlist names something the player can play.
using PlaylistItemCheck = std::function<bool(std::string_view item)>;

// The item lines of a playlist's text: every line that is not blank, not a
// "#" line (the .m3u header and its track lines) and not the jukebox's
// "CDJ Playlist V1.1" header, trimmed of blanks.
std::vector<std::string_view> PlaylistItems(std::string_view text);

// Whether an item line of the text passes `plays` (each item asked in turn
// until one does; any item passes when it is empty).
bool AnyItemPlays(std::string_view text, const PlaylistItemCheck& plays);

// A playlist file opened for one load, with as much of its text as was read.
// The check of the load (AnItemPlays) and the read of the rest (Whole) come
// one after the other; Whole may be asked by more than one thread (the later
// one waits for the first's read, which holds no lock meanwhile). Path and
// Size take no lock: any thread.
class PlaylistFile {
 public:
  // Opens `path` for reading, without waiting on a FIFO. Throws VbError
  // naming the file and why, ending "; nothing was loaded": "is missing"
  // (kErrFileNotFound), "cannot be read: <cause>" (kErrPermissionDenied; a
  // file larger than any playlist too). A file that is not a regular one
  // tells its size only as it is read: it is read whole here.
  static std::shared_ptr<PlaylistFile> Open(const std::filesystem::path& path);
  // A text made in memory, whole: no file is read.
  PlaylistFile(std::filesystem::path path, std::shared_ptr<const std::string> whole);
  PlaylistFile(const PlaylistFile&) = delete;
  PlaylistFile& operator=(const PlaylistFile&) = delete;

  const std::filesystem::path& Path() const noexcept { return path_; }
  // The file's size when it was opened.
  std::size_t Size() const noexcept { return size_; }

  // Whether an item line of the file passes `plays` (every item passes when
  // it is empty), read on from where the reading stands only while no item
  // read so far does. Throws as Whole.
  bool AnItemPlays(const PlaylistItemCheck& plays);
  // As AnItemPlays, but looking at no more than about the first `bytes` of
  // the file (the lines read to their end when they are read): nothing when
  // they hold no item that plays and the file goes on past them.
  std::optional<bool> AnItemPlaysWithin(const PlaylistItemCheck& plays, std::size_t bytes);
  // The whole file, read by the first call (a later one waits for it, and
  // is given the same text). A file written meanwhile is read again from
  // its start, at most kReadsAtMost times in all. Throws VbError
  // kErrPermissionDenied naming the file and why ("cannot be read: <cause>",
  // or "changed while it was read" for one written throughout every read),
  // every later call too.
  std::shared_ptr<const std::string> Whole();
  // How many times the file was read again because it was written while it
  // was read.
  int ReadAgain() const;

  static constexpr int kReadsAtMost = 4;

 private:
  PlaylistFile(std::filesystem::path path, FileDescriptor fd, FileStamp opened);
  // One more block read into begun_; false at the file's end. Throws as
  // Whole. Called with mutex_ held.
  bool ReadBlock();
  // The failure `why` kept for every later call, and thrown. Called with
  // mutex_ held.
  [[noreturn]] void Fail(const std::string& why);

  const std::filesystem::path path_;
  // Set before the file is handed on (Open), then only read.
  std::size_t size_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable read_;
  // Guarded by mutex_: either the whole text, or the file open with the
  // text read so far (none while Whole reads it, `reading_`); or, once a
  // read failed, what it said.
  std::shared_ptr<const std::string> whole_;
  FileDescriptor fd_;
  FileStamp opened_;
  std::string begun_;
  bool reading_ = false;
  std::string failure_;
  int read_again_ = 0;
};

}  // namespace kvo
