#include "common/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "common/file_descriptor.h"

namespace kvo {
namespace {

constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                   IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A file's own watch: its writes and attributes, and its end.
constexpr std::uint32_t kFileChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// After these the watch reports nothing more.
constexpr std::uint32_t kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

// A set's one inotify instance and the news it told each watch of the set
// (a lone watch has a set of its own). Each watch is a watch descriptor of
// the instance; two watches of one folder share one.
struct FolderWatch::SetState {
  struct Watched {
    int descriptor = -1;
    Changes news;        // told, not taken yet
    bool ended = false;  // the kernel ended the watch
  };

  FileDescriptor inotify{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
  std::unordered_map<std::uint64_t, Watched> watched;  // by id
  std::uint64_t next_id = 1;
  int looks = 0;  // looks open

  // A new watch of the folder; its id, 0 when the folder cannot be watched.
  std::uint64_t Add(const std::filesystem::path& folder, std::uint32_t mask) {
    if (!inotify.IsOpen()) return 0;
    const int descriptor = ::inotify_add_watch(inotify.Get(), folder.c_str(), mask);
    if (descriptor < 0) return 0;
    Watched watch;
    watch.descriptor = descriptor;
    watched.emplace(next_id, std::move(watch));
    return next_id++;
  }

  // Drops the watch; its watch descriptor too, unless another watch of the
  // set has it.
  void Remove(std::uint64_t id) noexcept {
    const auto found = watched.find(id);
    if (found == watched.end()) return;
    const Watched gone = std::move(found->second);
    watched.erase(found);
    if (gone.ended) return;
    const bool shared = std::any_of(watched.begin(), watched.end(), [&](const auto& each) {
      return each.second.descriptor == gone.descriptor && !each.second.ended;
    });
    if (!shared) ::inotify_rm_watch(inotify.Get(), gone.descriptor);
  }

  // Takes the kernel's news into the watches it concerns. Once the instance
  // fails, every watch has ended.
  void Read() {
    if (!inotify.IsOpen()) return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(inotify.Get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (got <= 0) {
        for (auto& [id, each] : watched) End(each);
        return;
      }
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + sizeof(inotify_event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        for (auto& [id, each] : watched) {
          const bool lost = (event.mask & IN_Q_OVERFLOW) != 0;
          if (each.ended || (!lost && each.descriptor != event.wd)) continue;
          if ((event.mask & kWatchEnded) != 0) {
            End(each);
          } else if (lost || event.len == 0) {
            each.news.everything = true;
          } else {
            each.news.names.emplace_back(name, ::strnlen(name, event.len));
          }
        }
      }
    }
  }

  static void End(Watched& watch) noexcept {
    watch.ended = true;
    watch.news.everything = true;
  }
};

FolderWatch::FolderWatch(const std::filesystem::path& folder, FolderWatchSet* in) : FolderWatch(folder, in, kChanges) {}

FolderWatch::FolderWatch(const std::filesystem::path& path, FolderWatchSet* in, std::uint32_t mask)
    : set_(in != nullptr ? in->state_ : std::make_shared<SetState>()) {
  id_ = set_->Add(path, mask);
  if (id_ == 0) set_.reset();
}

FolderWatch FolderWatch::OfFile(const std::filesystem::path& file, FolderWatchSet* set) {
  return FolderWatch(file, set, kFileChanges);
}

FolderWatch::~FolderWatch() { Leave(); }

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
  if (this == &other) return *this;
  Leave();
  set_ = std::move(other.set_);
  id_ = other.id_;
  return *this;
}

int FolderWatch::Descriptor() const noexcept { return set_ ? set_->inotify.Get() : -1; }

void FolderWatch::Leave() noexcept {
  if (!set_) return;
  set_->Remove(id_);
  set_.reset();
}

FolderWatch::Changes FolderWatch::Take() {
  Changes changes;
  if (!set_) {
    changes.everything = true;
    return changes;
  }
  // Within a look, the look has read; outside one, each ask reads.
  if (set_->looks == 0) set_->Read();
  SetState::Watched& watched = set_->watched.at(id_);
  changes = std::exchange(watched.news, Changes());
  if (watched.ended) Leave();
  return changes;
}

FolderWatchSet::FolderWatchSet() : state_(std::make_shared<FolderWatch::SetState>()) {}

void FolderWatchSet::LookAgain() {
  if (state_->looks > 0) state_->Read();
}

FolderWatchSet::Look::Look(FolderWatchSet& set) : state_(set.state_) {
  state_->Read();
  ++state_->looks;
}

FolderWatchSet::Look::~Look() { --state_->looks; }

}  // namespace kvo
