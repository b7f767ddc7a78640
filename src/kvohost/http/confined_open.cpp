#include "kvohost/http/confined_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "common/file_descriptor.h"
#include "kvohost/http/coarse_clock.h"

namespace kvo::host {
namespace {

constexpr auto kRootKeptFor = std::chrono::seconds(1);

// The folder's descriptor of this thread, for the last folder it asked for.
class RootDescriptor {
 public:
  // -1 with errno when the folder cannot be opened.
  int Of(const std::filesystem::path& root) {
    const auto now = CoarseClock::now();
    // The same text: a path compared as a path is taken apart first.
    if (fd_.IsOpen() && root.native() == root_.native() && now - opened_ < kRootKeptFor) return fd_.Get();
    fd_ = FileDescriptor();
    fd_ = FileDescriptor(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd_.IsOpen()) return -1;
    root_ = root;
    opened_ = now;
    return fd_.Get();
  }

 private:
  std::filesystem::path root_;
  FileDescriptor fd_;
  CoarseClock::time_point opened_;
};

}  // namespace

std::optional<std::string> RelativeUrlPath(std::string_view url_path) {
  if (url_path.empty() || url_path.front() != '/') return std::nullopt;
  std::string relative;
  url_path.remove_prefix(1);
  while (!url_path.empty()) {
    const std::size_t slash = url_path.find('/');
    const std::string_view segment = url_path.substr(0, slash);
    url_path = slash == std::string_view::npos ? std::string_view() : url_path.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == ".." || segment.find('\\') != std::string_view::npos ||
        segment.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    if (!relative.empty()) relative += '/';
    relative += segment;
  }
  return relative;
}

FileDescriptor OpenConfined(const std::filesystem::path& root, std::string_view url_path) {
  const std::optional<std::string> relative = RelativeUrlPath(url_path);
  if (!relative) {
    errno = EXDEV;  // as for a link that leads out
    return FileDescriptor();
  }
  thread_local RootDescriptor root_descriptor;
  const int root_fd = root_descriptor.Of(root);
  if (root_fd < 0) return FileDescriptor();
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // EAGAIN: a rename in the folder meanwhile, and the kernel asks to look again.
  long fd = -1;
  for (int tries = 0; tries < 3 && fd < 0; ++tries) {
    fd = ::syscall(SYS_openat2, root_fd, relative->empty() ? "." : relative->c_str(), &how, sizeof how);
    if (fd < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  return FileDescriptor(static_cast<int>(fd));
}

}  // namespace kvo::host
