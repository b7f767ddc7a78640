#include "players/playlist_read.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "common/file_descriptor.h"
#include "common/file_stamp.h"
#include "common/text.h"
#include "common/vb_error.h"

namespace kvo {
namespace {

constexpr std::string_view kJukeboxHeader = "CDJ Playlist V1.1";
// Far more than any playlist: a larger file is no playlist to load.
constexpr std::size_t kLargestPlaylist = std::size_t{64} << 20;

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

// The text read last, given again to a read of the same unchanged file.
class KeptRead {
 public:
  std::shared_ptr<const std::string> Find(const std::filesystem::path& file, const FileStamp& stamp) {
    const std::lock_guard lock(mutex_);
    if (text_ == nullptr || file != file_ || stamp != stamp_ || !stamp.regular ||
        std::chrono::steady_clock::now() - read_at_ > kReadKeptFor) {
      return nullptr;
    }
    return text_;
  }

  void Keep(const std::filesystem::path& file, const FileStamp& stamp, std::shared_ptr<const std::string> text) {
    const std::lock_guard lock(mutex_);
    file_ = file;
    stamp_ = stamp;
    read_at_ = std::chrono::steady_clock::now();
    text_ = std::move(text);
  }

 private:
  std::mutex mutex_;
  // Guarded by mutex_.
  std::filesystem::path file_;
  FileStamp stamp_;
  std::chrono::steady_clock::time_point read_at_;
  std::shared_ptr<const std::string> text_;
};

KeptRead& LastRead() {
  static KeptRead kept;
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

[[noreturn]] void Refuse(std::int32_t number, const std::filesystem::path& file, std::string_view why) {
  throw VbError(number, "the playlist file " + file.string() + " " + std::string(why) + "; nothing was loaded");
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

PlaylistRead ReadPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                            const PlaylistItemCheck& plays) {
  const std::optional<std::string> name = EntryNamed(folder, file_name);
  if (!name) Refuse(kErrFileNotFound, folder / file_name, "is missing");
  const std::filesystem::path file = folder / *name;
  PlaylistRead read{*name, nullptr};
  const FileStamp stamp = FileStamp::Of(file);
  read.text = LastRead().Find(file, stamp);
  if (read.text == nullptr) {
    auto text = std::make_shared<std::string>();
    if (stamp.regular) text->reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(stamp.size, kLargestPlaylist)));
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen() || !ReadAll(fd.Get(), *text, kLargestPlaylist)) {
      const int cause = errno;
      if (cause == ENOENT) Refuse(kErrFileNotFound, file, "is missing");  // gone since it was found
      Refuse(kErrPermissionDenied, file, "cannot be read: " + std::string(std::strerror(cause)));
    }
    read.text = std::move(text);
    LastRead().Keep(file, stamp, read.text);
  }
  if (!AnyItemPlays(*read.text, plays)) Refuse(kErrInvalidCall, file, "holds nothing to play");
  return read;
}

}  // namespace kvo
