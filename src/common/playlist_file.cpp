#include "common/playlist_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

#include "common/vb_error.h"

namespace kvo {
namespace {

constexpr std::string_view kJukeboxHeader = "CDJ Playlist V1.1";
// Far more than any playlist: a larger file is no playlist to load.
constexpr std::size_t kLargestPlaylist = std::size_t{64} << 20;
// What the check of a load reads at a time while it looks for an item.
constexpr std::size_t kCheckBlock = 64 * 1024;

// The item lines of the text, one after the other, until `each` answers true;
// true then.
template <class Each>
bool FindItem(std::string_view text, Each each) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    if (line.front() == '#' || line == kJukeboxHeader) continue;
    if (each(line)) return true;
  }
  return false;
}

std::string Refusal(const std::filesystem::path& file, std::string_view why) {
  return "the playlist file " + file.string() + " " + std::string(why) + "; nothing was loaded";
}

std::string CannotBeRead(int cause) { return "cannot be read: " + std::string(std::strerror(cause)); }

// One read of at most `most` bytes appended to `text`, into its room when it
// has some: the bytes read, 0 at the end, -1 when the read failed (errno).
ssize_t ReadOnce(int fd, std::string& text, std::size_t most) {
  for (;;) {
    const std::size_t held = text.size();
    const std::size_t room = text.capacity() - held;
    ssize_t got = 0;
    if (room == 0) {
      char probe[4096];
      got = ::read(fd, probe, std::min(sizeof probe, most));
      if (got > 0) text.append(probe, static_cast<std::size_t>(got));
    } else {
      const std::size_t wanted = std::min(room, most);
      text.resize(held + wanted);
      got = ::read(fd, text.data() + held, wanted);
      const int cause = errno;
      text.resize(held + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      errno = cause;
    }
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// How recently a file may have been written for a write during its read to
// keep its time of writing: the file system's clock moves in ticks, and a
// write within the tick of the last one leaves the time as it was.
constexpr std::chrono::seconds kRecentlyWritten{2};

// The file open as `fd`, read again whole, is `text`.
bool ReadsAgainAs(int fd, const std::string& text) {
  std::string again(std::min<std::size_t>(text.size(), 1 << 20), '\0');
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t wanted = std::min(again.size(), text.size() - at);
    const ssize_t got = ::pread(fd, again.data(), wanted, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (std::string_view(text).substr(at, static_cast<std::size_t>(got)) !=
        std::string_view(again).substr(0, static_cast<std::size_t>(got))) {
      return false;
    }
    at += static_cast<std::size_t>(got);
  }
  return true;
}

// The file held still while it was read whole into `text`: it was written
// neither in place (its size or time of writing moved; a file written
// recently, whose time of writing a write within the clock's tick keeps, is
// read again and compared) nor replaced at its path by another file. A file
// removed meanwhile was read whole all the same.
bool HeldStill(int fd, const std::filesystem::path& path, const FileStamp& opened, const std::string& text) {
  if (!opened.regular) return true;  // a FIFO's text is what came through it
  const FileStamp read = FileStamp::OfOpen(fd);
  if (read.size != opened.size || read.modified_ns != opened.modified_ns || text.size() != read.size) return false;
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  if (now.count() - opened.modified_ns < std::chrono::nanoseconds(kRecentlyWritten).count() &&
      !ReadsAgainAs(fd, text)) {
    return false;
  }
  const FileStamp named = FileStamp::Of(path);
  return !named.exists || (named.device == opened.device && named.inode == opened.inode);
}

}  // namespace

std::vector<std::string_view> PlaylistItems(std::string_view text) {
  std::vector<std::string_view> items;
  FindItem(text, [&](std::string_view item) {
    items.push_back(item);
    return false;
  });
  return items;
}

bool AnyItemPlays(std::string_view text, const PlaylistItemCheck& plays) {
  return FindItem(text, [&](std::string_view item) { return !plays || plays(item); });
}

std::shared_ptr<PlaylistFile> PlaylistFile::Open(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.IsOpen()) {
    const int cause = errno;
    if (cause == ENOENT) throw VbError(kErrFileNotFound, Refusal(path, "is missing"));
    throw VbError(kErrPermissionDenied, Refusal(path, CannotBeRead(cause)));
  }
  const FileStamp opened = FileStamp::OfOpen(fd.Get());
  if (opened.regular && opened.size > kLargestPlaylist) {
    throw VbError(kErrPermissionDenied, Refusal(path, CannotBeRead(EFBIG)));
  }
  std::shared_ptr<PlaylistFile> file(new PlaylistFile(path, std::move(fd), opened));
  // A file that is not a regular one tells its size only as it is read.
  if (!opened.regular) file->size_ = file->Whole()->size();
  return file;
}

PlaylistFile::PlaylistFile(std::filesystem::path path, FileDescriptor fd, FileStamp opened)
    : path_(std::move(path)), size_(static_cast<std::size_t>(opened.size)), fd_(std::move(fd)), opened_(opened) {
  // Room for the whole file, which is read into it where it is read.
  if (opened_.regular) begun_.reserve(size_);
}

PlaylistFile::PlaylistFile(std::filesystem::path path, std::shared_ptr<const std::string> whole)
    : path_(std::move(path)), size_(whole->size()), whole_(std::move(whole)) {}

void PlaylistFile::Fail(const std::string& why) {
  failure_ = Refusal(path_, why);
  fd_ = FileDescriptor();
  begun_ = std::string();
  throw VbError(kErrPermissionDenied, failure_);
}

bool PlaylistFile::ReadBlock() {
  if (!failure_.empty()) throw VbError(kErrPermissionDenied, failure_);
  const ssize_t got = ReadOnce(fd_.Get(), begun_, kCheckBlock);
  if (got < 0) Fail(CannotBeRead(errno));
  if (begun_.size() > kLargestPlaylist) Fail(CannotBeRead(EFBIG));
  return got > 0;
}

std::shared_ptr<const std::string> PlaylistFile::Whole() {
  std::unique_lock lock(mutex_);
  read_.wait(lock, [this] { return !reading_; });
  if (whole_ != nullptr) return whole_;
  if (!failure_.empty()) throw VbError(kErrPermissionDenied, failure_);
  // Read with no lock held: a thread that asks the file anything else meanwhile
  // does not wait for the disk.
  reading_ = true;
  FileDescriptor fd = std::move(fd_);
  std::string text = std::move(begun_);
  FileStamp opened = opened_;
  lock.unlock();
  std::string why;
  int reads = 1;
  for (;; ++reads) {
    if (!ReadAll(fd.Get(), text, kLargestPlaylist)) {
      why = CannotBeRead(errno);
      break;
    }
    if (HeldStill(fd.Get(), path_, opened, text)) break;
    if (reads == kReadsAtMost) {
      why = "was written throughout " + std::to_string(reads) + " reads of it";
      break;
    }
    // Written meanwhile: read again from its start, as the path names it now.
    fd = FileDescriptor(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen()) {
      why = CannotBeRead(errno);
      break;
    }
    opened = FileStamp::OfOpen(fd.Get());
    text = std::string();
    if (opened.regular) text.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(opened.size, kLargestPlaylist)));
  }
  fd = FileDescriptor();
  lock.lock();
  reading_ = false;
  read_again_ = reads - 1;
  read_.notify_all();
  if (!why.empty()) Fail(why);
  whole_ = std::make_shared<const std::string>(std::move(text));
  return whole_;
}

int PlaylistFile::ReadAgain() const {
  const std::lock_guard lock(mutex_);
  return read_again_;
}

bool PlaylistFile::AnItemPlays(const PlaylistItemCheck& plays) {
  return *AnItemPlaysWithin(plays, std::numeric_limits<std::size_t>::max());
}

std::optional<bool> PlaylistFile::AnItemPlaysWithin(const PlaylistItemCheck& plays, std::size_t bytes) {
  const auto check = [&plays](std::string_view item) { return !plays || plays(item); };
  std::unique_lock lock(mutex_);
  std::size_t looked_at = 0;  // the lines before have no item that plays
  while (whole_ == nullptr && !reading_) {
    const std::string_view text(begun_);
    // The lines read to their end.
    const std::size_t last = text.substr(looked_at).rfind('\n');
    const std::size_t complete = last == std::string_view::npos ? looked_at : looked_at + last + 1;
    if (FindItem(text.substr(looked_at, complete - looked_at), check)) return true;
    looked_at = complete;
    if (!ReadBlock()) break;  // at its end: the rest is read as the whole file
    if (looked_at >= bytes) return std::nullopt;
  }
  lock.unlock();
  // The whole text (read again from its start, should the file have been
  // written since) is looked at whole.
  return FindItem(*Whole(), check);
}

}  // namespace kvo
