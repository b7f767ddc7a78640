#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_descriptor.h"

namespace kvo::process {

class ChildProcess;

// The keeper: a program (kProgramKeeper, beside this code) that runs one
// program as its child and keeps it and every program it starts, whatever
// session or group they move to (setsid, a double fork, nohup): the kernel
// makes the keeper the reaper of the programs its program leaves behind
// (PR_SET_CHILD_SUBREAPER), so that they stay below it. It collects each as
// it ends, tells the end of its program (its exit code) when it comes, and
// ends once none is left. Asked to end (SIGTERM, SIGINT or SIGHUP), it asks
// every program below it to end (SIGTERM, also to those that come to it
// meanwhile), kills those left once its grace is over (SIGKILL), collects
// them and ends.
//
// Its command line: kProgramKeeper GRACE_MS PROGRAM [ARGUMENT...]; the end
// of its program is told on its descriptor 3, as the exit code in decimal
// followed by a line feed (128 + the signal's number when a signal ended it;
// 127 when the program could not start).
inline constexpr const char* kProgramKeeper = "kvoProgramKeeper";

// The keeper's own work, its main(): runs the command line above. Returns
// its exit code: 0 once every program below it has ended, 2 for a wrong
// command line, 127 when its program could not start.
int RunProgramKeeper(int argc, char** argv) noexcept;

// Where the keeper is: the folder of the program or shared library this
// code was built into.
std::filesystem::path ProgramKeeperBesideThisCode();

// A program run under a keeper that leads a process group of its own (a
// terminal's Ctrl-C does not reach them). Move-only; any thread, one at a
// time.
class KeptProgram {
 public:
  struct Options {
    // The keeper program.
    std::filesystem::path keeper;
    // How long the programs are given to end when the keeper is asked to end
    // them, before they are killed.
    std::chrono::milliseconds grace{1000};
    // Descriptors the program gets as its standard input and output instead
    // of ours (-1: ours). They stay open here.
    int standard_input = -1;
    int standard_output = -1;
  };

  // Starts the keeper with the program. Throws std::runtime_error when it
  // cannot be started.
  static KeptProgram Start(const std::string& program, const std::vector<std::string>& arguments,
                           const Options& options);

  // Waits for the end of the program (not of the programs it left behind):
  // its exit code; the keeper's own when it ended without telling (killed).
  int Wait();

  // The keeper, which runs until every program below it has ended. Ending it
  // (ChildProcess::End) ends them: give it more than its grace.
  const std::shared_ptr<ChildProcess>& Keeper() const noexcept { return keeper_; }

 private:
  KeptProgram(std::shared_ptr<ChildProcess> keeper, FileDescriptor told) noexcept;

  std::shared_ptr<ChildProcess> keeper_;
  FileDescriptor told_;  // the read end of the keeper's descriptor 3
  std::optional<int> exit_code_;
};

}  // namespace kvo::process
