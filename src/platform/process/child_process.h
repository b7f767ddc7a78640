#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_descriptor.h"

namespace kvo {
class EventLoop;
}

namespace kvo::process {

class EndWatch;

// A program started without waiting for it: an argument vector handed to
// posix_spawn, never a command line for a shell. The program gets our
// standard input, output and error (unless the options give it others) and
// no other descriptor. The object is the handle: it tells whether the program
// still runs, its exit code, and can end it. Destroying a handle of a running
// program leaves the program running (an owner that must not leave it running
// ends it first); destroying a held one's (StartHeld) ends it unrun. Every
// program started is collected as soon as it ends, whether its handle is
// still held or not (one thread of the process watches them all), so none
// lingers as a zombie; the handle keeps its exit code. A handle may be used
// from several threads at once (Release from one).
class ChildProcess {
 public:
  struct Options {
    // Working folder of the program; empty keeps ours.
    std::filesystem::path working_directory;
    // The program leads a process group of its own: a terminal's Ctrl-C,
    // sent to our group, does not reach it, and Terminate and End signal its
    // whole group (what it started in it too) while it runs.
    bool own_process_group = false;
    // Descriptors the program gets as its standard input and output instead
    // of ours (-1: ours). They stay open here.
    int standard_input = -1;
    int standard_output = -1;
    // A descriptor the program gets as its descriptor 3 (-1: none; it gets
    // no descriptor past its standard error). It stays open here.
    int descriptor_3 = -1;
  };

  // Starts `program` with `arguments` (not counting the program itself).
  // A program name without "/" is looked up in PATH. Throws
  // std::runtime_error when the program cannot be started or watched (then
  // it is killed and collected at once).
  static ChildProcess Start(const std::string& program, const std::vector<std::string>& arguments);
  static ChildProcess Start(const std::string& program, const std::vector<std::string>& arguments,
                            const Options& options);
  // Starts `program` held, as Start does with no options: the process is
  // made and has its id, but runs nothing of the program until Release. A
  // held process whose handle goes, or whose starter ends, before Release
  // ends without running the program (exit code 127): whatever the starter
  // writes down of it before Release names every program that runs, however
  // the starter is killed. Throws std::runtime_error when the program cannot
  // be started or watched.
  static ChildProcess StartHeld(const std::string& program, const std::vector<std::string>& arguments);
  // Lets a held program run, and returns once it runs (or ended meanwhile).
  // Nothing for a program not held. Throws std::runtime_error when the
  // program could not run (it has ended then).
  void Release();

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() = default;

  pid_t Id() const noexcept { return pid_; }

  // True while the program runs; collects its exit status when it has ended.
  bool Running();
  // The exit code once the program has ended (128 + signal number when a
  // signal ended it); nothing while it runs.
  std::optional<int> ExitCode();
  // Waits for the end of the program and returns its exit code.
  int Wait();
  // Asks the program to end (SIGTERM).
  void Terminate();
  // Ends the program: asks it to end, gives it `grace` to do so, then kills
  // it (SIGKILL) and collects it. Returns its exit code; nothing is done to a
  // program that has ended.
  int End(std::chrono::milliseconds grace);

 private:
  friend class EndWatch;
  // The end of the program, shared with the watcher of the programs.
  struct Watch;

  ChildProcess(pid_t pid, bool group, std::shared_ptr<Watch> watch) noexcept;
  // The handle of the program started as `pid`, given to the watcher of the
  // programs; killed and collected when it cannot be watched (throws).
  static ChildProcess Watched(pid_t pid, const std::string& program, bool group);
  // Sends the signal to the program (its group when it leads one) while it
  // has not been collected. Callers hold the watch's mutex.
  void SignalLocked(int signal) noexcept;

  pid_t pid_ = -1;
  bool group_ = false;
  std::shared_ptr<Watch> watch_;
  // A held program's gate (a byte lets it run; its end ends the program
  // unrun) and the pipe its start failure is told on.
  FileDescriptor gate_;
  FileDescriptor start_failure_;
};

// Starts the program as ChildProcess::Start does, but leaves it to the
// caller, who collects it (waitpid): no thread watches it. Its process id;
// throws std::runtime_error when it cannot be started.
pid_t StartUnwatched(const std::string& program, const std::vector<std::string>& arguments,
                     const ChildProcess::Options& options);

// The exit code of a wait status (waitpid's): 128 + the signal's number when
// a signal ended the program.
int ExitCodeOf(int wait_status) noexcept;

// Runs `ended` on the loop's thread, once, when the program has ended: the
// watcher of the programs posts it to the loop as it learns the end (at
// once when the program had ended already). Destroying the watch cancels it
// (`ended` then never runs). Made and destroyed on the loop's thread; the
// loop outlives it.
class EndWatch {
 public:
  EndWatch(EventLoop& loop, ChildProcess& program, std::function<void()> ended);
  ~EndWatch();
  EndWatch(EndWatch&& other) noexcept;
  EndWatch& operator=(EndWatch&& other) noexcept;
  EndWatch(const EndWatch&) = delete;
  EndWatch& operator=(const EndWatch&) = delete;

 private:
  struct Impl;
  // Cancels the watch and leaves the program's.
  void Leave() noexcept;

  std::shared_ptr<ChildProcess::Watch> watch_;
  std::shared_ptr<Impl> impl_;
  std::uint64_t id_ = 0;  // in the program's watch; 0: told already
};

// Ends the programs together: asks each to end, gives them `grace` in all,
// then kills those left (ChildProcess::End). Returns when each has ended.
void EndTogether(const std::vector<ChildProcess*>& programs, std::chrono::milliseconds grace) noexcept;

}  // namespace kvo::process
