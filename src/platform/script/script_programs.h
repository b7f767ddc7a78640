#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process/program_keeper.h"

namespace kvo::process {
class ChildProcess;
}

namespace kvo::script {

// The programs the scripts of one house run (Lua's os.execute and io.popen):
// each a command line run by /bin/sh, as the C library's system() and
// popen() run it, but under a keeper of its own (process::KeptProgram) in a
// process group of their own, and without touching our signals (system()
// ignores SIGINT in the whole process while its program runs, so a Ctrl-C
// meanwhile would be lost). A terminal's Ctrl-C thus reaches the house and
// not them, and the house ends them when it ends (EndAll): none outlives it.
// Every program a command line starts stays below its keeper, whatever
// session or group it moves to ("prog &", "setsid prog &", a double fork,
// nohup), and the keeper runs until the last of them has ended, collecting
// each. Programs the house starts otherwise are none of these. Any thread.
class ScriptPrograms {
 public:
  // How long the programs are given to end when asked, by default.
  static constexpr std::chrono::milliseconds kDefaultGrace{1000};

  // The programs are given `grace` to end when asked; `keeper` is the
  // keeper program.
  explicit ScriptPrograms(std::chrono::milliseconds grace = kDefaultGrace,
                          std::filesystem::path keeper = process::ProgramKeeperBesideThisCode());
  ~ScriptPrograms();
  ScriptPrograms(const ScriptPrograms&) = delete;
  ScriptPrograms& operator=(const ScriptPrograms&) = delete;

  // Runs the command and waits for its end (the shell's; not that of what it
  // left running): its exit code (128 + the signal's number when a signal
  // ended it). Throws std::runtime_error when the program cannot start, or
  // the programs were ended.
  int Execute(const std::string& command);

  // Starts the command with a pipe to its standard output (mode 'r': the
  // stream reads what it writes) or input ('w'), and returns our end of the
  // pipe as a stream for Close. Throws as Execute, and std::invalid_argument
  // for another mode.
  std::FILE* Open(const std::string& command, char mode);
  // Closes a stream Open gave and waits for its program: its exit code; -1
  // for a stream Open did not give (which is left alone).
  int Close(std::FILE* stream) noexcept;

  // The house ends: every program the commands started, whatever session or
  // group it moved to, is asked to end (SIGTERM) and killed (SIGKILL) when
  // it has not ended after the grace; no program starts after. Returns when
  // each has ended.
  void EndAll() noexcept;

 private:
  process::KeptProgram Start(const std::string& command, int standard_input, int standard_output);

  const std::chrono::milliseconds grace_;
  const std::filesystem::path keeper_;
  std::mutex mutex_;
  // Guarded by mutex_.
  bool ended_ = false;
  // The keepers that may still run: of the commands running, and of those
  // that left programs running. Those that have ended are forgotten at each
  // start.
  std::vector<std::shared_ptr<process::ChildProcess>> keepers_;
  std::map<std::FILE*, process::KeptProgram> pipes_;
};

}  // namespace kvo::script
