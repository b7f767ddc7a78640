#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvo::process {
class ChildProcess;
}

namespace kvo::script {

// The programs the scripts of one house run (Lua's os.execute and io.popen):
// each a command line run by /bin/sh, as the C library's system() and
// popen() run it, but in a process group of its own and without touching our
// signals (system() ignores SIGINT in the whole process while its program
// runs, so a Ctrl-C meanwhile would be lost). A terminal's Ctrl-C thus
// reaches the house and not them, and the house ends them when it ends
// (EndAll): none outlives it. A program its command line starts in the
// background ("prog &") stays in the group after the shell has ended: the
// group is kept, and ended too, for as long as a program is in it. Any
// thread.
class ScriptPrograms {
 public:
  ScriptPrograms();
  ~ScriptPrograms();
  ScriptPrograms(const ScriptPrograms&) = delete;
  ScriptPrograms& operator=(const ScriptPrograms&) = delete;

  // Runs the command and waits for its end: its exit code (128 + the
  // signal's number when a signal ended it). Throws std::runtime_error when
  // the program cannot start, or the programs were ended.
  int Execute(const std::string& command);

  // Starts the command with a pipe to its standard output (mode 'r': the
  // stream reads what it writes) or input ('w'), and returns our end of the
  // pipe as a stream for Close. Throws as Execute, and std::invalid_argument
  // for another mode.
  std::FILE* Open(const std::string& command, char mode);
  // Closes a stream Open gave and waits for its program: its exit code; -1
  // for a stream Open did not give (which is left alone).
  int Close(std::FILE* stream) noexcept;

  // The house ends: each program still running, and each group a program
  // left in the background, is asked to end (SIGTERM to its group) and
  // killed (SIGKILL) when it has not ended after `grace`; no program starts
  // after. Returns when each has ended.
  void EndAll(std::chrono::milliseconds grace) noexcept;

 private:
  using Program = std::shared_ptr<process::ChildProcess>;

  Program Start(const std::string& command, int standard_input, int standard_output);
  // The program (its shell) has ended: it is forgotten, and its group kept
  // while a program it started in the background is in it.
  void Forget(const Program& program) noexcept;
  // Forgets the groups kept that have emptied since. Callers hold mutex_.
  void ForgetEmptiedGroups() noexcept;

  std::mutex mutex_;
  // Guarded by mutex_.
  bool ended_ = false;
  std::vector<Program> running_;
  std::map<std::FILE*, Program> pipes_;
  // The process groups of ended programs that still hold a program. (A
  // group's number is not given to another process while the group has a
  // member; emptied ones are forgotten at each start, so that the number of
  // one is not signalled after it went to another program.)
  std::vector<pid_t> lingering_groups_;
};

}  // namespace kvo::script
