#include "common/folder_watch.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_set>

namespace kvo {
namespace {

constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                   IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// After these the watch reports nothing more.
constexpr std::uint32_t kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
// Watches with news taken from the kernel in one call of a look.
constexpr int kNewsAtOnce = 64;

FileDescriptor Watch(const std::filesystem::path& folder) {
  FileDescriptor fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (fd.IsOpen() && ::inotify_add_watch(fd.Get(), folder.c_str(), kChanges) < 0) return FileDescriptor();
  return fd;
}

}  // namespace

// What a set's watches share: the kernel's list of them (an epoll set, each
// watch edge-triggered, so that it is told once for each new notification)
// and which of them it named.
struct FolderWatch::SetState {
  FileDescriptor epoll{::epoll_create1(EPOLL_CLOEXEC)};
  std::unordered_set<std::uint64_t> told;  // watches with news not read yet
  std::uint64_t next_id = 1;
  int looks = 0;  // looks open

  // Takes the kernel's news into `told`; false when it cannot be asked.
  bool Listen() {
    std::array<epoll_event, kNewsAtOnce> news{};
    for (;;) {
      const int count = ::epoll_wait(epoll.Get(), news.data(), kNewsAtOnce, 0);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return false;
      for (int i = 0; i < count; ++i) told.insert(news[static_cast<std::size_t>(i)].data.u64);
      if (count < kNewsAtOnce) return true;
    }
  }
};

FolderWatch::FolderWatch(const std::filesystem::path& folder, FolderWatchSet* in) : fd_(Watch(folder)) {
  if (in == nullptr || !fd_.IsOpen() || !in->state_->epoll.IsOpen()) return;
  FolderWatchSet& set = *in;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLET;
  event.data.u64 = set.state_->next_id;
  // Not in the set, the watch reads at each ask.
  if (::epoll_ctl(set.state_->epoll.Get(), EPOLL_CTL_ADD, fd_.Get(), &event) != 0) return;
  set_ = set.state_;
  id_ = set_->next_id++;
}

FolderWatch::~FolderWatch() { LeaveSet(); }

FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
  if (this == &other) return *this;
  LeaveSet();
  fd_ = std::move(other.fd_);
  set_ = std::move(other.set_);
  id_ = other.id_;
  return *this;
}

void FolderWatch::LeaveSet() noexcept {
  if (!set_) return;
  // Closing the watch would take it out of the set only once no copy of the
  // descriptor is left (a child program's, before it runs).
  if (fd_.IsOpen()) ::epoll_ctl(set_->epoll.Get(), EPOLL_CTL_DEL, fd_.Get(), nullptr);
  set_->told.erase(id_);
  set_.reset();
}

FolderWatch::Changes FolderWatch::Take() {
  Changes changes;
  if (!fd_.IsOpen()) {
    changes.everything = true;
    return changes;
  }
  if (set_) {
    const bool told = set_->told.erase(id_) > 0;
    if (!told && set_->looks > 0) return changes;
  }
  bool ended = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (got <= 0) {
      ended = true;
      break;
    }
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if ((event.mask & kWatchEnded) != 0) ended = true;
      if ((event.mask & IN_Q_OVERFLOW) != 0 || event.len == 0) {
        changes.everything = true;
      } else {
        changes.names.emplace_back(name, ::strnlen(name, event.len));
      }
    }
  }
  if (ended) {
    LeaveSet();
    fd_ = FileDescriptor();
    changes.everything = true;
  }
  return changes;
}

FolderWatchSet::FolderWatchSet() : state_(std::make_shared<FolderWatch::SetState>()) {}

void FolderWatchSet::LookAgain() {
  // Without the kernel's answer, the looks open go on with what they were told.
  if (state_->looks > 0) state_->Listen();
}

FolderWatchSet::Look::Look(FolderWatchSet& set) : state_(set.state_) {
  // Without the kernel's answer, every watch reads at each ask, as outside a look.
  counted_ = state_->epoll.IsOpen() && state_->Listen();
  if (counted_) ++state_->looks;
}

FolderWatchSet::Look::~Look() {
  if (counted_) --state_->looks;
}

}  // namespace kvo
