#include "common/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kvo {
namespace {

constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                   IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// After these the watch reports nothing more.
constexpr std::uint32_t kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

FolderWatch::FolderWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_.IsOpen() && ::inotify_add_watch(fd_.Get(), folder.c_str(), kChanges) < 0) fd_ = FileDescriptor();
}

FolderWatch::Changes FolderWatch::Take() {
  Changes changes;
  if (!fd_.IsOpen()) {
    changes.everything = true;
    return changes;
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
    fd_ = FileDescriptor();
    changes.everything = true;
  }
  return changes;
}

}  // namespace kvo
