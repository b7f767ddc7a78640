// kvoMusicManagement: one unattended maintenance run on a host folder.
//   kvoMusicManagement [--home DIR]
//   kvoMusicManagement --help
// Without --home the host folder is taken from the program's own location,
// DIR/bin/kvoMusic/kvoMusicManagement. The exit statuses are those of
// kUsage below; a run that did not end cleanly says why in one line on stderr.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "maintenance/run/automation_host.h"
#include "maintenance/run/library_form.h"
#include "maintenance/run/run_lock.h"
#include "maintenance/steps/run_steps.h"
#include "maintenance/window/abort_flag.h"
#include "maintenance/window/progress_display.h"

namespace {

constexpr int kExitFinished = 0;
constexpr int kExitStopped = 1;
constexpr int kExitUsage = 2;
constexpr int kExitErrorsLogged = 3;
constexpr int kExitAnotherRun = 4;
constexpr int kExitAborted = 130;

constexpr std::string_view kUsage =
    "usage: kvoMusicManagement [--home DIR]\n"
    "\n"
    "Runs one maintenance run on the host folder DIR (by default the folder three\n"
    "levels above the program: DIR/bin/kvoMusic/kvoMusicManagement) and ends.\n"
    "\n"
    "The run reads its settings from section Corvane of DIR/Config/kvoMusic.ini, as\n"
    "the setup window writes them, and writes its log lines to DIR/Logs/host.log.\n"
    "The mode is the first of these flags that is 1 (the first three need LibraryRoot;\n"
    "a flag that is no number, True or False stops the run):\n"
    "  ID3Update     update the database from the tag differences of the last reconcile\n"
    "  AddFiles      import the music files of FromFilesPath into LibraryRoot\n"
    "  ID3Write      write the database's values into the files' ID3v1.1 tags\n"
    "  AlbumPicker   build the album picker's pages in DIR/html/kvoMusic/AlbumPicker\n"
    "  PlaToM3u      convert the .pla playlists of PlayListPath to .m3u in PlayListPath2\n"
    "  MakeRemote    rewrite the stored paths for players on other computers\n"
    "  M3uToPla      (converts nothing)\n"
    "  Reconcile     reconcile the library database with LibraryRoot and regenerate\n"
    "                the playlists (PlaylistsOnly=1: the playlists alone)\n"
    "Ctrl-C stops the run at its next safe point.\n"
    "\n"
    "Exit status:\n"
    "  0    the run finished and logged no error (a run that had nothing to do\n"
    "       says why on stderr: no mode set, or no LibraryRoot for its mode)\n"
    "  1    the run did not start or stopped before its end (the reason on stderr):\n"
    "       not a host folder, no settings file, a Logs folder it cannot write its lock\n"
    "       file into, kvoMusic not enabled, a setting it cannot read, a database that\n"
    "       cannot be opened, read-only, whose disk is full or that another program holds\n"
    "  2    wrong arguments\n"
    "  3    the run finished but logged errors (their count and the first on stderr),\n"
    "       or its lines could not be written to the host log (they went to stderr)\n"
    "  4    another run is at work on the host folder: this one did nothing\n"
    "  130  stopped by Ctrl-C, from its first moment on (stderr names the step it\n"
    "       stopped in): what the run did before stays, the rest is not done\n"
    "A number setting whose text is no number, and that counts as a fixed value,\n"
    "is named on stderr whatever the status.\n";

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

// The line of a run that did nothing, in the host log too; a host log that
// cannot take it leaves it to stderr, where the caller says it.
void LogDidNothing(kvo::maintenance::AutomationHost& host, const std::string& why) {
  try {
    host.writelog("kvoMusic", "kvoMusicManagement: " + why);
  } catch (const std::exception&) {
    // Said on stderr.
  }
}

int Fail(int status, const std::string& why) {
  std::fprintf(stderr, "kvoMusicManagement: %s\n", why.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) try {
  // Ctrl-C presses the Abort button from the first moment: a press while the
  // run starts (takes its lock, reads its settings) stops it before its first step.
  kvo::maintenance::AbortFlag::InstallSignalHandler();
  std::filesystem::path home;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return kExitFinished;
    }
    if (argument == "--home" && i + 1 < argc) {
      home = argv[++i];
    } else {
      return Fail(kExitUsage, "usage: kvoMusicManagement [--home DIR] (--help tells more)");
    }
  }
  if (home.empty()) home = HomeFromProgramLocation(argc > 0 ? argv[0] : nullptr);

  std::unique_ptr<kvo::maintenance::AutomationHost> host;
  try {
    host = std::make_unique<kvo::maintenance::AutomationHost>(home);
  } catch (const std::exception& error) {
    return Fail(kExitStopped, error.what());
  }
  // Without its settings file a run has no mode: that is told, not "no mode is set".
  if (const std::filesystem::path settings = host->SettingsFile(); !std::filesystem::exists(settings)) {
    const std::string why = "the settings file " + settings.string() +
                            " is missing: nothing was done (kvohost's setup window writes it when its settings are "
                            "saved; --help names the mode flags of its section [Corvane])";
    LogDidNothing(*host, why);
    return Fail(kExitStopped, why);
  }
  std::optional<kvo::maintenance::RunLock> lock;
  try {
    std::string holder;
    std::optional<kvo::maintenance::RunLock> taken = kvo::maintenance::RunLock::Take(home, holder);
    if (!taken) {
      const std::string why = "another maintenance run (" + holder + ") is at work on this host folder: this run did nothing";
      LogDidNothing(*host, why);
      return Fail(kExitAnotherRun, why);
    }
    lock.emplace(std::move(*taken));
  } catch (const std::exception& error) {
    return Fail(kExitStopped, error.what());
  }
  kvo::maintenance::ProgressDisplay display(stdout, ::isatty(STDOUT_FILENO) != 0);
  kvo::maintenance::LibraryForm form(*host, display, kvo::maintenance::SystemLocalClock(), kvo::maintenance::RunSteps());
  const kvo::maintenance::RunOutcome outcome = form.Form_Load();
  for (const std::string& note : outcome.settings_notes) std::fprintf(stderr, "kvoMusicManagement: %s\n", note.c_str());
  switch (outcome.result) {
    case kvo::maintenance::RunResult::kFinished:
      // A run that did what it was asked, or said (in the host log too) why it did nothing.
      return outcome.reason.empty() ? kExitFinished : Fail(kExitFinished, outcome.reason);
    case kvo::maintenance::RunResult::kFinishedWithErrors: return Fail(kExitErrorsLogged, outcome.reason);
    case kvo::maintenance::RunResult::kAborted: return Fail(kExitAborted, outcome.reason);
    case kvo::maintenance::RunResult::kStopped: return Fail(kExitStopped, outcome.reason);
  }
  return kExitStopped;
} catch (const std::exception& error) {
  return Fail(kExitStopped, error.what());
}
