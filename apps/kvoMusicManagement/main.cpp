// kvoMusicManagement: one unattended maintenance run on a host folder.
//   kvoMusicManagement [--home DIR]
// Without --home the host folder is taken from the program's own location,
// DIR/bin/kvoMusic/kvoMusicManagement. Exit status 0 for a finished run;
// otherwise one line on stderr says why the run did not finish.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "maintenance/run/automation_host.h"
#include "maintenance/run/library_form.h"
#include "maintenance/steps/run_steps.h"
#include "maintenance/window/abort_flag.h"
#include "maintenance/window/progress_display.h"

namespace {

constexpr int kExitStopped = 1;
constexpr int kExitUsage = 2;
constexpr int kExitAborted = 130;

// DIR of DIR/bin/kvoMusic/<program>: the program's path as it was started
// (a link placed there by the host counts as being there), else the binary's.
std::filesystem::path HomeFromProgramLocation(const char* argv0) {
  std::filesystem::path program;
  if (argv0 != nullptr && std::string_view(argv0).find('/') != std::string_view::npos) {
    program = std::filesystem::absolute(argv0);
  } else {
    program = std::filesystem::read_symlink("/proc/self/exe");
  }
  return program.lexically_normal().parent_path().parent_path().parent_path();
}

int Fail(int status, const std::string& why) {
  std::fprintf(stderr, "kvoMusicManagement: %s\n", why.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) try {
  std::filesystem::path home;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--home" && i + 1 < argc) {
      home = argv[++i];
    } else {
      return Fail(kExitUsage, "usage: kvoMusicManagement [--home DIR]");
    }
  }
  if (home.empty()) home = HomeFromProgramLocation(argc > 0 ? argv[0] : nullptr);

  kvo::maintenance::AbortFlag::InstallSignalHandler();
  std::unique_ptr<kvo::maintenance::AutomationHost> host;
  try {
    host = std::make_unique<kvo::maintenance::AutomationHost>(home);
  } catch (const std::exception& error) {
    return Fail(kExitStopped, error.what());
  }
  kvo::maintenance::ProgressDisplay display(stdout, ::isatty(STDOUT_FILENO) != 0);
  kvo::maintenance::LibraryForm form(*host, display, kvo::maintenance::SystemLocalClock(), kvo::maintenance::RunSteps());
  const kvo::maintenance::RunOutcome outcome = form.Form_Load();
  switch (outcome.result) {
    case kvo::maintenance::RunResult::kFinished: return 0;
    case kvo::maintenance::RunResult::kAborted: return Fail(kExitAborted, outcome.reason);
    case kvo::maintenance::RunResult::kStopped: return Fail(kExitStopped, outcome.reason);
  }
  return kExitStopped;
} catch (const std::exception& error) {
  return Fail(kExitStopped, error.what());
}
