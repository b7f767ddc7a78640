#include "platform/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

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

// The exit code of a wait status: 128 + signal number when a signal ended it.
int ExitCodeOf(int status) noexcept {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

// The program's exit code once it has been collected, by the thread that
// waits for it or by a handle that asked first. The exit code is set, and the
// program collected, only with #mutex held, so a signal sent with #mutex held
// while no exit code is set reaches the program and never a process that
// took its number since.
struct ChildProcess::Watch {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<int> exit_code;  // Protected by #mutex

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

  // The body of the thread that waits for the program: it sleeps until the
  // program has ended (without collecting it), then collects it and wakes
  // the handle's waits.
  void AwaitEnd(pid_t pid) noexcept {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    const std::lock_guard lock(mutex);
    Collected(pid);
    ended.notify_all();
  }
};

ChildProcess ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  return Start(program, arguments, Options{});
}

ChildProcess ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                                 const Options& options) {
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
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // Only standard input, output and error reach the program: a listening
  // socket or a pipe of ours that it held would outlive us.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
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
  auto watch = std::make_shared<Watch>();
  try {
    std::thread([pid, watch] { watch->AwaitEnd(pid); }).detach();
  } catch (const std::system_error& failure) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("cannot watch " + program + ": " + failure.what());
  }
  return ChildProcess(pid, std::move(watch));
}

ChildProcess::ChildProcess(pid_t pid, std::shared_ptr<Watch> watch) noexcept : pid_(pid), watch_(std::move(watch)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), watch_(std::move(other.watch_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  pid_ = std::exchange(other.pid_, -1);
  watch_ = std::move(other.watch_);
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
  // The watching thread wakes this wait; the time bound only guards against
  // a wake that never comes.
  while (!watch_->Collected(pid_)) watch_->ended.wait_for(lock, std::chrono::milliseconds(100));
  return *watch_->exit_code;
}

void SetCloseOnExec(int fd) noexcept {
  if (fd < 0) return;
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

void ChildProcess::Terminate() {
  if (pid_ < 0) return;
  const std::lock_guard lock(watch_->mutex);
  if (!watch_->Collected(pid_)) ::kill(pid_, SIGTERM);
}

int ChildProcess::End(std::chrono::milliseconds grace) {
  if (pid_ < 0) return -1;
  {
    std::unique_lock lock(watch_->mutex);
    if (watch_->Collected(pid_)) return *watch_->exit_code;
    ::kill(pid_, SIGTERM);
    if (!watch_->ended.wait_for(lock, grace, [&] { return watch_->Collected(pid_); })) ::kill(pid_, SIGKILL);
  }
  return Wait();
}

}  // namespace kvo::process
