#include "platform/process/child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "common/event_loop.h"
#include "common/file_descriptor.h"

extern char** environ;

namespace kvo::process {
namespace {

// The posix_spawn attribute and file-action objects, released on every path.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
};

std::system_error LastError(const char* what) { return {errno, std::generic_category(), what}; }

// The one thread that waits for the end of every program the process starts:
// a pidfd of each program in one epoll set. When a program ends (its pidfd
// becomes readable) the thread calls what its starter gave it, once, and
// forgets the program. The thread starts with the first program and is never
// joined: a program may end at any time until the process exits.
class ProgramWatcher {
 public:
  static ProgramWatcher& Instance() {
    // Never destroyed: the thread may still wait at the process's exit.
    static ProgramWatcher* const watcher = new ProgramWatcher();
    return *watcher;
  }

  // Watches the program; `ended` runs on the watcher's thread once it has
  // ended. Throws std::system_error when the program cannot be watched.
  void Add(pid_t pid, std::function<void()> ended) {
    // By its system call: the C library's wrapper of 2.36 lacks C linkage for C++.
    FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd.IsOpen()) throw LastError("pidfd_open");
    const int fd = pidfd.Get();
    const std::lock_guard lock(mutex_);
    watched_.emplace(fd, Watched{std::move(pidfd), std::move(ended)});
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &event) != 0) {
      const std::system_error error = LastError("epoll_ctl");
      watched_.erase(fd);
      throw error;
    }
  }

 private:
  struct Watched {
    FileDescriptor pidfd;
    std::function<void()> ended;
  };

  ProgramWatcher() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (!epoll_.IsOpen()) throw LastError("epoll_create1");
    std::thread([this] { Serve(); }).detach();
  }

  void Serve() noexcept {
    for (;;) {
      epoll_event events[16];
      const int count = ::epoll_wait(epoll_.Get(), events, 16, -1);
      for (int i = 0; i < count; ++i) {
        std::function<void()> ended;
        {
          const std::lock_guard lock(mutex_);
          const auto found = watched_.find(events[i].data.fd);
          if (found == watched_.end()) continue;
          ::epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, found->first, nullptr);
          ended = std::move(found->second.ended);
          watched_.erase(found);  // closes the pidfd
        }
        ended();
      }
    }
  }

  FileDescriptor epoll_;
  std::mutex mutex_;
  std::map<int, Watched> watched_;  // by pidfd; guarded by mutex_
};

// The path a program name stands for: a name without "/" looked up in PATH
// as posix_spawnp does; empty when no such program can be run.
std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
  const char* const path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
  while (true) {
    const std::size_t end = std::min(folders.find(':'), folders.size());
    const std::string folder(folders.substr(0, end));
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == folders.size()) return {};
    folders.remove_prefix(end + 1);
  }
}

// A held program's own side, between fork and exec (only calls a forked
// child of a threaded program may make): every signal handled as by
// default and none blocked, so that a held program asked to end ends; then
// it waits for the byte that lets it run on `gate`, and ends unrun without
// it (the gate's end: its starter let go of it, or ended). Only the standard
// descriptors reach the program; `told` is closed by the program's exec, or
// tells why it failed.
[[noreturn]] void RunHeld(int gate, int told, const char* path, char* const* argv) noexcept {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  char go = 0;
  ssize_t got = 0;
  do {
    got = ::read(gate, &go, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) ::_exit(127);
  ::close(gate);
  if (::syscall(SYS_close_range, 3U, UINT_MAX, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execve(path, argv, environ);
  const int error = errno;
  (void)!::write(told, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

// The program's exit code once it has been collected, by the watcher or by a
// handle that asked first. The exit code is set, and the program collected,
// only with #mutex held, so a signal sent with #mutex held while no exit code
// is set reaches the program (and its group) and never a process that took
// its number since.
struct ChildProcess::Watch {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<int> exit_code;  // Protected by #mutex
  // What the end is told to (EndWatch), by the watch's number; called with
  // #mutex held, so none is called once its watch has left. Protected by #mutex.
  std::map<std::uint64_t, std::function<void()>> told;
  std::uint64_t next_told = 1;  // Protected by #mutex

  // Collects the program when it has ended, without waiting; true once it has
  // been collected. Callers hold #mutex.
  bool Collected(pid_t pid) noexcept {
    if (exit_code) return true;
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      exit_code = ExitCodeOf(status);
    } else if (done < 0 && errno == ECHILD) {
      exit_code = -1;  // collected elsewhere: the exit code is unknown
    }
    return exit_code.has_value();
  }

  // The program has ended: collects it and wakes the handle's waits.
  void AtEnd(pid_t pid) noexcept {
    const std::lock_guard lock(mutex);
    Collected(pid);
    ended.notify_all();
    for (auto& [id, tell] : std::exchange(told, {})) tell();
  }
};

ChildProcess ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  return Start(program, arguments, Options{});
}

pid_t StartUnwatched(const std::string& program, const std::vector<std::string>& arguments,
                     const ChildProcess::Options& options) {
  if (program.empty()) throw std::runtime_error("cannot start a program without a name");
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnSetup setup;
  // The child starts with default signal handling and an empty signal mask,
  // whatever the host blocked or ignored for itself.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (options.own_process_group) {
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&setup.attributes, flags);
  if (options.standard_input >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, options.standard_input, STDIN_FILENO);
  }
  if (options.standard_output >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, options.standard_output, STDOUT_FILENO);
  }
  // Descriptor 3 last: the standard ones above were read from ours first.
  if (options.descriptor_3 >= 0) posix_spawn_file_actions_adddup2(&setup.actions, options.descriptor_3, 3);
  // Only the descriptors given reach the program: a listening socket or a
  // pipe of ours that it held would outlive us.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, options.descriptor_3 >= 0 ? 4 : STDERR_FILENO + 1);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_directory.c_str());
  }
#else
  if (!options.working_directory.empty()) throw std::runtime_error("working folder not supported");
#endif

  pid_t pid = -1;
  const bool search = program.find('/') == std::string::npos;
  const int error = search ? posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ)
                           : posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (error != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
  return pid;
}

int ExitCodeOf(int wait_status) noexcept {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

ChildProcess ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                                 const Options& options) {
  return Watched(StartUnwatched(program, arguments, options), program, options.own_process_group);
}

ChildProcess ChildProcess::StartHeld(const std::string& program, const std::vector<std::string>& arguments) {
  const std::string path = ProgramPath(program);
  if (path.empty()) throw std::runtime_error("cannot start " + program + ": " + std::strerror(ENOENT));
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // A socket, not a pipe: letting a program go that ended meanwhile raises no SIGPIPE here.
  int gate[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gate) != 0) throw LastError("socketpair");
  FileDescriptor gate_here(gate[0]);
  FileDescriptor gate_there(gate[1]);
  int told[2];
  if (::pipe2(told, O_CLOEXEC) != 0) throw LastError("pipe2");
  FileDescriptor told_here(told[0]);
  FileDescriptor told_there(told[1]);
  // No handler of ours runs in the child before it sets them all as by default.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(gate_here.Get());
    ::close(told_here.Get());
    RunHeld(gate_there.Get(), told_there.Get(), path.c_str(), argv.data());
  }
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(fork_error));
  gate_there.Close();
  told_there.Close();
  ChildProcess held = Watched(pid, program, false);
  held.gate_ = std::move(gate_here);
  held.start_failure_ = std::move(told_here);
  return held;
}

void ChildProcess::Release() {
  if (!gate_.IsOpen()) return;
  const char go = 1;
  while (::send(gate_.Get(), &go, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  gate_.Close();
  // The pipe's end: the program runs (its exec closed it), or ended unrun.
  int error = 0;
  ssize_t got = 0;
  do {
    got = ::read(start_failure_.Get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  start_failure_.Close();
  if (got == static_cast<ssize_t>(sizeof error)) {
    Wait();
    throw std::runtime_error(std::string("the program could not run: ") + std::strerror(error));
  }
}

ChildProcess ChildProcess::Watched(pid_t pid, const std::string& program, bool group) {
  auto watch = std::make_shared<Watch>();
  try {
    ProgramWatcher::Instance().Add(pid, [pid, watch] { watch->AtEnd(pid); });
  } catch (const std::exception& failure) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("cannot watch " + program + ": " + failure.what());
  }
  return ChildProcess(pid, group, std::move(watch));
}

ChildProcess::ChildProcess(pid_t pid, bool group, std::shared_ptr<Watch> watch) noexcept
    : pid_(pid), group_(group), watch_(std::move(watch)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      group_(other.group_),
      watch_(std::move(other.watch_)),
      gate_(std::move(other.gate_)),
      start_failure_(std::move(other.start_failure_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  pid_ = std::exchange(other.pid_, -1);
  group_ = other.group_;
  watch_ = std::move(other.watch_);
  gate_ = std::move(other.gate_);
  start_failure_ = std::move(other.start_failure_);
  return *this;
}

bool ChildProcess::Running() {
  if (pid_ < 0) return false;
  const std::lock_guard lock(watch_->mutex);
  return !watch_->Collected(pid_);
}

std::optional<int> ChildProcess::ExitCode() {
  if (pid_ < 0) return std::nullopt;
  const std::lock_guard lock(watch_->mutex);
  watch_->Collected(pid_);
  return watch_->exit_code;
}

int ChildProcess::Wait() {
  if (pid_ < 0) return -1;
  std::unique_lock lock(watch_->mutex);
  // The watcher wakes this wait; the time bound only guards against a wake
  // that never comes.
  while (!watch_->Collected(pid_)) watch_->ended.wait_for(lock, std::chrono::milliseconds(100));
  return *watch_->exit_code;
}

void ChildProcess::SignalLocked(int signal) noexcept {
  if (watch_->Collected(pid_)) return;
  ::kill(group_ ? -pid_ : pid_, signal);
}

void ChildProcess::Terminate() {
  if (pid_ < 0) return;
  const std::lock_guard lock(watch_->mutex);
  SignalLocked(SIGTERM);
}

int ChildProcess::End(std::chrono::milliseconds grace) {
  if (pid_ < 0) return -1;
  {
    std::unique_lock lock(watch_->mutex);
    if (watch_->Collected(pid_)) return *watch_->exit_code;
    SignalLocked(SIGTERM);
    if (!watch_->ended.wait_for(lock, grace, [&] { return watch_->Collected(pid_); })) SignalLocked(SIGKILL);
  }
  return Wait();
}

struct EndWatch::Impl {
  std::function<void()> ended;
  bool cancelled = false;  // loop thread only
};

EndWatch::EndWatch(EventLoop& loop, ChildProcess& program, std::function<void()> ended)
    : watch_(program.watch_), impl_(std::make_shared<Impl>()) {
  impl_->ended = std::move(ended);
  std::function<void()> tell = [&loop, impl = impl_] {
    loop.Post([impl] {
      if (!impl->cancelled) impl->ended();
    });
  };
  if (watch_ == nullptr) {  // a handle moved from, which runs nothing
    tell();
    return;
  }
  const std::lock_guard lock(watch_->mutex);
  if (watch_->Collected(program.pid_)) {
    tell();
    return;
  }
  id_ = watch_->next_told++;
  watch_->told.emplace(id_, std::move(tell));
}

EndWatch::EndWatch(EndWatch&& other) noexcept
    : watch_(std::move(other.watch_)), impl_(std::move(other.impl_)), id_(std::exchange(other.id_, 0)) {}

EndWatch& EndWatch::operator=(EndWatch&& other) noexcept {
  if (this != &other) {
    Leave();
    watch_ = std::move(other.watch_);
    impl_ = std::move(other.impl_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

EndWatch::~EndWatch() { Leave(); }

void EndWatch::Leave() noexcept {
  if (impl_ == nullptr) return;  // moved from
  impl_->cancelled = true;
  if (watch_ == nullptr || id_ == 0) return;
  const std::lock_guard lock(watch_->mutex);
  watch_->told.erase(id_);
}

}  // namespace kvo::process

namespace kvo::process {

void EndTogether(const std::vector<ChildProcess*>& programs, std::chrono::milliseconds grace) noexcept {
  for (ChildProcess* program : programs) program->Terminate();
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (ChildProcess* program : programs) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    program->End(std::max(left, std::chrono::milliseconds(0)));
  }
}

}  // namespace kvo::process
