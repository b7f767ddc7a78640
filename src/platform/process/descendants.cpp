#include "platform/process/descendants.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>

#include "common/file_descriptor.h"

namespace kvo::process {
namespace {

// What /proc/PID/stat says of a process: its parent and its start time.
struct StatLine {
  char state = '?';
  pid_t parent = -1;
  std::uint64_t start = 0;
};

// Reads /proc/PID/stat: nothing when the process is gone (or never was).
std::optional<StatLine> ReadStat(pid_t pid) noexcept {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return std::nullopt;
  char text[1024];
  ssize_t length = -1;
  do {
    length = ::read(file.Get(), text, sizeof text - 1);
  } while (length < 0 && errno == EINTR);
  if (length <= 0) return std::nullopt;
  // "PID (NAME) STATE PARENT ...": the name may hold anything, ")" too, so
  // the fields are counted after its last ")". The start time is the 20th
  // field after it, the state the first.
  const std::string_view line(text, static_cast<std::size_t>(length));
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(name_end + 1);
  StatLine stat;
  for (int field = 0; field < 20; ++field) {
    const std::size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view value = rest.substr(0, end);
    if (field == 0 && !value.empty()) stat.state = value.front();
    if (field == 1 && std::from_chars(value.data(), value.data() + value.size(), stat.parent).ec != std::errc()) {
      return std::nullopt;
    }
    if (field == 19 && std::from_chars(value.data(), value.data() + value.size(), stat.start).ec != std::errc()) {
      return std::nullopt;
    }
    rest.remove_prefix(end);
  }
  return stat;
}

}  // namespace

std::vector<ProcessIdentity> Descendants(pid_t root) noexcept {
  std::vector<ProcessIdentity> found;
  try {
    // Every process and its parent, then the tree below the root.
    std::multimap<pid_t, ProcessIdentity> children;
    DIR* const proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = ::readdir(proc)) {
      pid_t pid = 0;
      const char* const name = entry->d_name;
      const char* const name_end = name + std::strlen(name);
      if (std::from_chars(name, name_end, pid).ptr != name_end || pid <= 0) continue;
      if (const auto stat = ReadStat(pid)) children.emplace(stat->parent, ProcessIdentity{pid, stat->start});
    }
    ::closedir(proc);
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
      const pid_t parent = parents.back();
      parents.pop_back();
      const auto [first, last] = children.equal_range(parent);
      for (auto child = first; child != last; ++child) {
        found.push_back(child->second);
        parents.push_back(child->second.pid);
      }
    }
  } catch (...) {
    // Out of memory: what was found so far.
  }
  return found;
}

bool SignalProcess(const ProcessIdentity& process, int signal) noexcept {
  // By a pidfd, taken before the identity is checked: the signal reaches the
  // process checked, even should it end and its id go to another meanwhile.
  const FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)));
  if (!pidfd.IsOpen()) return false;
  const auto stat = ReadStat(process.pid);
  if (!stat || stat->start != process.start) return false;
  return ::syscall(SYS_pidfd_send_signal, pidfd.Get(), signal, nullptr, 0) == 0;
}

std::optional<ProcessIdentity> IdentityOf(pid_t pid) noexcept {
  if (pid <= 0) return std::nullopt;
  const auto stat = ReadStat(pid);
  // A zombie (Z) or dead (X) process has ended; it only waits to be collected.
  if (!stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
  return ProcessIdentity{pid, stat->start};
}

bool StillRuns(const ProcessIdentity& process) noexcept { return IdentityOf(process.pid) == process; }

std::string BootId() {
  std::ifstream file("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(file, id);
  return id;
}

}  // namespace kvo::process
