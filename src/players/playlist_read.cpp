#include "players/playlist_read.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "common/file_descriptor.h"
#include "common/file_stamp.h"
#include "common/text.h"
#include "common/vb_error.h"

namespace kvo {
namespace {

constexpr std::string_view kJukeboxHeader = "CDJ Playlist V1.1";
// Far more than any playlist: a larger file is no playlist to load.
constexpr std::size_t kLargestPlaylist = std::size_t{64} << 20;
// What the check of a load reads at a time while it looks for an item.
constexpr std::size_t kCheckBlock = 64 * 1024;

// The name of the folder's entry that is `file_name`, exactly or else
// without regard to letter case; nullopt when there is none.
std::optional<std::string> EntryNamed(const std::filesystem::path& folder, const std::string& file_name) {
  std::error_code error;
  if (std::filesystem::symlink_status(folder / file_name, error).type() != std::filesystem::file_type::not_found &&
      !error) {
    return file_name;
  }
  const std::string wanted = ToLowerAscii(file_name);
  std::optional<std::string> found;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (ToLowerAscii(name) == wanted && (!found || name < *found)) found = std::move(name);
  }
  return found;
}

// The file found last, given again to a find of the same unchanged file.
class KeptFile {
 public:
  std::shared_ptr<PlaylistFile> Find(const std::filesystem::path& file, const FileStamp& stamp) {
    const std::lock_guard lock(mutex_);
    if (kept_ == nullptr || file != file_ || stamp != stamp_ || !stamp.regular ||
        std::chrono::steady_clock::now() - found_at_ > kReadKeptFor) {
      return nullptr;
    }
    return kept_;
  }

  void Keep(const std::filesystem::path& file, const FileStamp& stamp, const std::shared_ptr<PlaylistFile>& found) {
    std::shared_ptr<PlaylistFile> before;
    {
      const std::lock_guard lock(mutex_);
      file_ = file;
      stamp_ = stamp;
      found_at_ = std::chrono::steady_clock::now();
      before = std::exchange(kept_, found);
    }
    // A text read whole before is let go of where the new one is read
    // whole: a long playlist's background read. (One not read whole holds
    // a block or two.)
    if (before != nullptr && before->IsWhole() && !found->IsWhole()) found->LetGoOfWhenRead(std::move(before));
  }

 private:
  std::mutex mutex_;
  // Guarded by mutex_.
  std::filesystem::path file_;
  FileStamp stamp_;
  std::chrono::steady_clock::time_point found_at_;
  std::shared_ptr<PlaylistFile> kept_;
};

KeptFile& LastFound() {
  static KeptFile kept;
  return kept;
}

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

[[noreturn]] void Refuse(std::int32_t number, const std::filesystem::path& file, std::string_view why) {
  throw VbError(number, Refusal(file, why));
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

}  // namespace

PlaylistFile::PlaylistFile(std::filesystem::path path, FileDescriptor fd, std::string begun, std::uintmax_t size)
    : path_(std::move(path)), fd_(std::move(fd)), begun_(std::move(begun)), size_(size) {}

PlaylistFile::PlaylistFile(std::filesystem::path path, std::shared_ptr<const std::string> whole)
    : path_(std::move(path)), whole_(std::move(whole)), size_(whole_->size()) {}

void PlaylistFile::Fail(int cause) {
  failure_ = Refusal(path_, CannotBeRead(cause));
  fd_ = FileDescriptor();
  begun_ = std::string();
  throw VbError(kErrPermissionDenied, failure_);
}

bool PlaylistFile::ReadBlock() {
  if (whole_ != nullptr) return false;
  if (!failure_.empty()) throw VbError(kErrPermissionDenied, failure_);
  const ssize_t got = ReadOnce(fd_.Get(), begun_, kCheckBlock);
  if (got < 0) Fail(errno);
  if (begun_.size() > kLargestPlaylist) Fail(EFBIG);
  if (got > 0) return true;
  fd_ = FileDescriptor();
  whole_ = std::make_shared<const std::string>(std::move(begun_));
  size_ = whole_->size();
  return false;
}

std::shared_ptr<const std::string> PlaylistFile::Whole() {
  std::shared_ptr<PlaylistFile> before;  // let go of here, after the lock
  const std::lock_guard lock(mutex_);
  if (whole_ != nullptr) return whole_;
  if (!failure_.empty()) throw VbError(kErrPermissionDenied, failure_);
  before = std::move(before_);
  if (!ReadAll(fd_.Get(), begun_, kLargestPlaylist)) Fail(errno);
  fd_ = FileDescriptor();
  whole_ = std::make_shared<const std::string>(std::move(begun_));
  size_ = whole_->size();
  return whole_;
}

void PlaylistFile::LetGoOfWhenRead(std::shared_ptr<PlaylistFile> before) {
  const std::lock_guard lock(mutex_);
  before_ = std::move(before);
}

bool PlaylistFile::IsWhole() const {
  const std::lock_guard lock(mutex_);
  return whole_ != nullptr;
}

std::size_t PlaylistFile::Size() const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(size_);
}

bool PlaylistFile::AnItemPlays(const PlaylistItemCheck& plays) {
  const std::lock_guard lock(mutex_);
  const auto check = [&plays](std::string_view item) { return !plays || plays(item); };
  std::size_t looked_at = 0;  // the lines before have no item that plays
  for (;;) {
    const bool whole = whole_ != nullptr;
    const std::string_view text = whole ? std::string_view(*whole_) : std::string_view(begun_);
    // The lines read to their end (all of them once the whole text is read).
    std::size_t complete = text.size();
    if (!whole) {
      const std::size_t last = text.substr(looked_at).rfind('\n');
      complete = last == std::string_view::npos ? looked_at : looked_at + last + 1;
    }
    if (FindItem(text.substr(looked_at, complete - looked_at), check)) return true;
    looked_at = complete;
    if (whole) return false;
    ReadBlock();
  }
}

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

PlaylistFound FindPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                             const PlaylistItemCheck& plays) {
  const std::optional<std::string> name = EntryNamed(folder, file_name);
  if (!name) Refuse(kErrFileNotFound, folder / file_name, "is missing");
  const std::filesystem::path file = folder / *name;
  PlaylistFound found{*name, nullptr};
  const FileStamp stamp = FileStamp::Of(file);
  found.file = LastFound().Find(file, stamp);
  if (found.file == nullptr) {
    if (stamp.regular && stamp.size > kLargestPlaylist) Refuse(kErrPermissionDenied, file, CannotBeRead(EFBIG));
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen()) {
      const int cause = errno;
      if (cause == ENOENT) Refuse(kErrFileNotFound, file, "is missing");  // gone since it was found
      Refuse(kErrPermissionDenied, file, CannotBeRead(cause));
    }
    // Room for the whole file, which is read into it where it is read.
    std::string begun;
    if (stamp.regular) begun.reserve(static_cast<std::size_t>(stamp.size));
    found.file = std::make_shared<PlaylistFile>(file, std::move(fd), std::move(begun), stamp.size);
    // A file that is not a regular one tells its size only as it is read.
    if (!stamp.regular) found.file->Whole();
    LastFound().Keep(file, stamp, found.file);
  }
  if (!found.file->AnItemPlays(plays)) Refuse(kErrInvalidCall, file, "holds nothing to play");
  return found;
}

PlaylistRead ReadPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                            const PlaylistItemCheck& plays) {
  PlaylistFound found = FindPlaylistIn(folder, file_name, plays);
  return PlaylistRead{std::move(found.file_name), found.file->Whole()};
}

}  // namespace kvo
