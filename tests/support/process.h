#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_descriptor.h"

namespace kvo::test {

// How a child program is started. Output that is not captured goes where
// this test's own goes.
struct ProcessOptions {
  bool capture_stdout = true;
  bool capture_stderr = true;
  std::optional<std::filesystem::path> stdin_file = std::nullopt;  // opened as its standard input
  // It leads a process group of its own, as a terminal's job does (SignalGroup).
  bool own_process_group = false;
};

// One program under test as a child process, started from an argument vector
// without a shell (argv[0] is the program's path as given). Captured output
// is collected whenever the test reads a line or waits, so that a chatty
// program does not stall on a full pipe meanwhile. A program still running
// when the object goes gets SIGTERM, and SIGKILL if it has not ended after
// ten seconds. Throws std::runtime_error when the program cannot be started.
class Process {
 public:
  Process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
          const ProcessOptions& options = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const noexcept { return pid_; }

  // The next line on stdout without its "\n"; nothing when none comes within
  // the time or the output ends first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

  // Waits for the first line on stdout and reads the port of a
  // "listening on [http://]ADDRESS:PORT" in it. Returns 0 when that line
  // says something else, or no line comes within the time.
  unsigned short WaitListening(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The line WaitListening read; empty when none came.
  const std::string& FirstLine() const noexcept { return first_line_; }

  // Waits for the end of the program: its exit code, 128 + the signal's
  // number when a signal ended it, nothing while it still runs at the deadline.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  // SIGTERM, then Wait.
  std::optional<int> Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void Signal(int signal);
  // The signal to its whole process group, as a terminal's Ctrl-C (SIGINT)
  // reaches a job; for a program started in a group of its own.
  void SignalGroup(int signal);

  // All it wrote to stdout or stderr so far and up to the end of its output
  // (meant for after it ended; gives up after a few seconds otherwise).
  std::string Stdout();
  std::string Stderr();

 private:
  // Collects what is ready on the captured outputs, waiting at most until the deadline.
  void Collect(std::chrono::steady_clock::time_point deadline);
  void CollectToEnd(const FileDescriptor& fd);

  pid_t pid_ = -1;
  FileDescriptor out_;  // the captured outputs' read ends, until they end
  FileDescriptor err_;
  std::string out_text_;
  std::string err_text_;
  std::size_t out_read_ = 0;  // the part of out_text_ given out as lines
  std::string first_line_;
  std::optional<int> exit_code_;
};

// What a program that ran to its end left.
struct ProgramResult {
  int status = -1;  // as Process::Wait; -1 when it did not end in time
  std::string out;
  std::string err;
};

// Runs the program to its end (at most `timeout`) with both outputs captured.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout = std::chrono::minutes(2));

// The ids of the running processes started from `program` (their first
// command-line word is its path).
std::vector<pid_t> ProcessesOf(const std::filesystem::path& program);

}  // namespace kvo::test
