#pragma once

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
// (EndAll): none outlives it. Any thread.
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

  // The house ends: each program still running is asked to end (SIGTERM to
  // its group) and killed (SIGKILL) when it has not ended after `grace`; no
  // program starts after. Returns when each has ended.
  void EndAll(std::chrono::milliseconds grace) noexcept;

 private:
  using Program = std::shared_ptr<process::ChildProcess>;

  Program Start(const std::string& command, int standard_input, int standard_output);
  void Forget(const Program& program) noexcept;

  std::mutex mutex_;
  // Guarded by mutex_.
  bool ended_ = false;
  std::vector<Program> running_;
  std::map<std::FILE*, Program> pipes_;
};

}  // namespace kvo::script
