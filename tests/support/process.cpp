/*
 * Starts a child with posix_spawn and keeps its pid, the read ends of its captured pipes and the
 * text read from them so far. Collect alone reads the pipes; ReadLine, Wait and CollectToEnd loop
 * over it under their own deadlines, so waiting for one thing also drains the other. Once Wait has
 * reaped the child it stores the exit code, and from then on the signalling methods and the
 * destructor leave the pid alone.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/files.h"

extern char** environ;

namespace kvo::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the child is given at its start besides its arguments.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  posix_spawn_file_actions_t* Get() noexcept { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// A pipe's two ends.
struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

// A pipe whose write end the child gets as `target`.
Pipe PipeTo(SpawnActions& actions, int target) {
  int fds[2];
  // Close-on-exec keeps these ends out of other children. One that inherited the write end would
  // hold the pipe open, and the reader would see no end of file when this child ends.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  Pipe pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
  // The duplicate made in the child is not close-on-exec, so it survives the exec while the
  // original ends close.
  posix_spawn_file_actions_adddup2(actions.Get(), fds[1], target);
  return pipe;
}

}  // namespace

Process::Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const ProcessOptions& options) {
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers go into the strings of `all`, which must stay unchanged until the spawn.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);

  SpawnActions actions;
  // The parent's write ends go with these locals when the constructor returns; end of file can
  // arrive only after that.
  Pipe out;
  Pipe err;
  if (options.capture_stdout) out = PipeTo(actions, STDOUT_FILENO);
  if (options.capture_stderr) err = PipeTo(actions, STDERR_FILENO);
  if (options.stdin_file) {
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, options.stdin_file->c_str(), O_RDONLY, 0);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.own_process_group) {
    // Group 0 means a new group whose id is the child's own pid, which is what SignalGroup counts
    // on.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  // posix_spawn returns the error number instead of setting errno. The child gets the environment
  // as it stands at this call.
  const int error = ::posix_spawn(&pid_, program.c_str(), actions.Get(), &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  out_ = std::move(out.read_end);
  err_ = std::move(err.read_end);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));
  }
}

Process::~Process() {
  if (pid_ > 0 && !exit_code_) {
    ::kill(pid_, SIGTERM);
    // Wait goes on reading the pipes, so a child that writes a lot while shutting down is not
    // stuck on a full one.
    if (!Wait(10s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
}

void Process::Collect(Clock::time_point deadline) {
  pollfd fds[2];
  nfds_t count = 0;
  for (const FileDescriptor* fd : {&out_, &err_}) {
    if (fd->IsOpen()) fds[count++] = pollfd{fd->Get(), POLLIN, 0};
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A deadline already past must become 0, since poll takes a negative time as waiting without
  // end.
  const int wait_ms = static_cast<int>(std::max<long>(left.count(), 0));
  if (count == 0) {
    // With no pipe open there is nothing to poll; the sleep keeps Wait's loop from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    return;
  }
  if (::poll(fds, count, wait_ms) <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    const bool is_out = fds[i].fd == out_.Get();
    FileDescriptor& fd = is_out ? out_ : err_;
    std::string& text = is_out ? out_text_ : err_text_;
    char buffer[4096];
    // One read for each ready pipe does not block after poll; what exceeds 4096 bytes is left for
    // the next call.
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // End of file or a real error closes the pipe, which ends the loops that test IsOpen; an
      // interrupted read is tried again later.
      fd.Close();
    }
  }
}

void Process::CollectToEnd(const FileDescriptor& fd) {
  // A process the child left behind may still hold the pipe open, so the wait for its end is
  // limited.
  const auto deadline = Clock::now() + 5s;
  while (fd.IsOpen() && Clock::now() < deadline) Collect(deadline);
}

std::optional<std::string> Process::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Lines are marked as read, not removed, so Stdout still returns them. With "a\nb\n" the first
    // call returns "a" and moves out_read_ to 2, the second returns "b" and moves it to 4.
    const std::size_t end = out_text_.find('\n', out_read_);
    if (end != std::string::npos) {
      std::string line = out_text_.substr(out_read_, end - out_read_);
      out_read_ = end + 1;
      return line;
    }
    // Tested only after the search, so lines already collected are given out even when the pipe
    // has closed or the time is up.
    if (!out_.IsOpen() || Clock::now() >= deadline) return std::nullopt;
    Collect(deadline);
  }
}

unsigned short Process::WaitListening(std::chrono::milliseconds timeout) {
  first_line_ = ReadLine(timeout).value_or("");
  static const std::regex kListening("listening on (?:[A-Za-z]+://)?([^:\\s/]+):([0-9]+)");
  std::smatch match;
  if (!std::regex_search(first_line_, match, kListening)) return 0;
  return static_cast<unsigned short>(std::stoi(match[2]));
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exit_code_ && pid_ > 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // A child ended by SIGKILL (9) gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= deadline) break;
    // Short slices let the loop notice the child's end within about 10 ms even when its pipes stay
    // silent.
    Collect(std::min(deadline, Clock::now() + 10ms));
  }
  return exit_code_;
}

std::optional<int> Process::Terminate(std::chrono::milliseconds timeout) {
  Signal(SIGTERM);
  return Wait(timeout);
}

void Process::Signal(int signal) {
  if (pid_ > 0 && !exit_code_) ::kill(pid_, signal);
}

void Process::SignalGroup(int signal) {
  if (pid_ > 0 && !exit_code_) ::kill(-pid_, signal);
}

std::string Process::Stdout() {
  CollectToEnd(out_);
  return out_text_;
}

std::string Process::Stderr() {
  CollectToEnd(err_);
  return err_text_;
}

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout) {
  Process process(program, arguments);
  ProgramResult result;
  // If the time runs out, the status is -1 and the destructor of `process` ends the program on
  // return.
  result.status = process.Wait(timeout).value_or(-1);
  result.out = process.Stdout();
  result.err = process.Stderr();
  return result;
}

std::vector<pid_t> ProcessesOf(const std::filesystem::path& program) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string command_line = ReadFile(entry.path() / "cmdline");
    // The arguments in cmdline are separated by NUL. With the NUL in the prefix the whole first
    // word must match, so "/x/a.exe" does not find "/x/a.exe2".
    if (command_line.rfind(program.string() + std::string(1, '\0'), 0) == 0) found.push_back(std::stoi(name));
  }
  return found;
}

}  // namespace kvo::test
