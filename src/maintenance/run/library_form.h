#pragma once

// One maintenance run: LibraryForm holds the run state (the settings as
// read, the host, the database connection, the abort flag, the genre names,
// the library folders, the playlist work set) and does the whole run from
// Form_Load: settings, plug-in check, main (database, genre names, work set,
// download-table genres) and UpdateDatabase (the one mode, its backups, the
// reconcile phases). Each step runs the function of its row in the run's
// step table (run/steps.h), with what the phases share (PhaseState). Its
// members run on the thread that made it. Three kinds of work run beside it
// on threads of their own and hand what they made to that thread when it
// asks: the music folders read ahead (MusicFolderScan::ReadAhead), a playlist
// folder's backup copied ahead (FolderBackupAhead) and, at the start, the
// library's tracks read on a connection of their own
// (LibraryRows::ReadTracksAhead). The Abort button (Ctrl-C)
// takes effect where the run lets pending events run.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "maintenance/folders/library_folders.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/phase_state/playlist_work_set.h"
#include "maintenance/run/backups.h"
#include "maintenance/run/library_snapshot.h"
#include "maintenance/run/steps.h"
#include "maintenance/settings/run_settings.h"
#include "maintenance/window/abort_flag.h"
#include "maintenance/window/logger.h"
#include "maintenance/window/progress_display.h"
#include "maintenance/window/run_summary.h"
#include "platform/db/database.h"

namespace kvo::host {
class HostApplication;
}

namespace kvo::maintenance {

enum class RunResult {
  kFinished,            // the mode ran to its end, no error logged
  kFinishedWithErrors,  // it ran to its end, with errors logged
  kAborted,             // Ctrl-C (the Abort button)
  kStopped
};  // it did not start, or stopped on an error

struct RunOutcome {
  RunResult result = RunResult::kFinished;
  // One line, for a run that did not finish cleanly, or that finished having
  // done less than its settings seem to ask (no mode is set).
  std::string reason;
  // A line for each setting the run took otherwise than it is written (a
  // number setting whose text is no number).
  std::vector<std::string> settings_notes{};
};

class LibraryForm {
 public:
  // `steps` (one row per Step, in that order; the program's are RunSteps())
  // must outlive the form. The display is handed the captions of its entries.
  LibraryForm(host::HostApplication& host, ProgressDisplay& display, LocalClock clock, StepTable steps);

  // The whole run. A Ctrl-C recorded before it (while the program started)
  // stops it before it reads anything. Never throws.
  RunOutcome Form_Load();

  // --- Run state, for the operations.
  RunSettings& Settings() noexcept { return settings_; }
  Logger& Log() noexcept { return log_; }
  AbortFlag& Abort() noexcept { return abort_; }
  ProgressDisplay& Display() noexcept { return display_; }
  host::HostApplication& Host() noexcept { return host_; }
  db::Database& Connection() { return *gConnection; }
  const LocalClock& Clock() const noexcept { return clock_; }
  const GenreNames& gGenreNames() const noexcept { return genre_names_; }
  const std::optional<LibraryFolders>& Folders() const noexcept { return library_folders_; }
  std::unique_ptr<PlaylistWorkSet>& ORs() noexcept { return ors_; }
  std::unordered_map<std::string, std::string>& GenreDictionary() noexcept { return genre_dictionary_; }
  bool mHaveLibrary() const noexcept { return have_library_; }
  // The journal of the tags being written (Data/kvoMusic of the host folder).
  std::filesystem::path TagJournal() const;
  // The roads the walks take to the music folders: each folder walked once.
  const LibraryRoads& FolderRoads() {
    return phases_.Roads(log_, library_folders_ ? &*library_folders_ : nullptr, settings_);
  }
  // What the run changed: the operations count the files and tags they write.
  RunSummary& Summary() noexcept { return summary_; }
  // The database file the run opens (the setting, "default" resolved).
  const std::string& DatabasePath() const noexcept { return database_path_; }
  // The run's pseudo-random generator, seeded once per run by main: from the
  // clock, or with the seed given to FixRandomSeed. Rnd is at least 0, below 1.
  double Rnd() noexcept { return static_cast<double>(random_()) / 4294967296.0; }
  void FixRandomSeed(std::uint32_t seed) noexcept { fixed_seed_ = seed; }

 private:
  // main: returns false when it was left on an error; RunStopped leaves it
  // for Form_Load.
  // NOLINTNEXTLINE(bugprone-exception-escape): a member, not the program's entry
  bool main();
  void UpdateDatabase();
  // Selects the phase's entry and lets pending events run; false when the run is aborted.
  bool EnterPhase(int phase);
  const StepRow& Row(Step step) const { return steps_[static_cast<std::size_t>(step)]; }
  // Runs the step's function; what escapes it is logged.
  void Call(Step step);
  // Once the mode is done, aborted or stopped on an error, while the
  // connection is still open: the marks of a reconcile that ended before its
  // sweep are put back. Failures are logged.
  void EndRun();
  // Once, while the connection is open: what the run changed, compared with
  // the library as it was read at the start, shown as the window's last line
  // after a note naming each album and track it removed.
  void TellSummary();
  // A note on what the run did not do for want of a setting: in the host log
  // and the window, and the outcome's reason.
  void Tell(const std::string& notice);
  // The outcome's reason of a run stopped by Ctrl-C: the step it stopped in
  // (the one that ran when it was pressed, though the step list may show the
  // next, whose entry is selected before the press is looked at), and that
  // what was done before stays, as the summary says.
  std::string AbortedReason() const;
  // How the run ended, once its clean-up is done.
  RunOutcome Outcome(bool plugin_enabled, bool ran) const;

  host::HostApplication& host_;
  ProgressDisplay& display_;
  LocalClock clock_;
  AbortFlag abort_;
  Logger log_;
  RunSettings settings_;
  std::string database_path_;
  std::optional<db::Database> gConnection;
  GenreNames genre_names_;
  std::optional<LibraryFolders> library_folders_;
  std::unique_ptr<PlaylistWorkSet> ors_;
  std::unordered_map<std::string, std::string> genre_dictionary_;
  bool have_library_ = false;
  // What the phases share and read ahead, handed to every step.
  PhaseState phases_;
  // The reconcile's copies of the two playlist folders, made while main
  // opens and reads the database.
  std::array<std::optional<FolderBackupAhead>, 2> playlist_backups_ahead_;
  std::mt19937 random_;
  std::optional<std::uint32_t> fixed_seed_;
  StepTable steps_;
  std::optional<RunOutcome> stopped_;
  std::optional<Step> last_called_;  // the step whose function ran last
  std::optional<Step> aborted_in_;   // the step that ran when Ctrl-C was pressed
  RunSummary summary_;
  std::string summary_text_;       // the summary as told, once told
  int journal_tags_finished_ = 0;  // the tags a run before left unwritten, written at the start
  std::optional<LibrarySnapshot> library_before_;
  std::string notice_;
};

// The database path the run opens: the setting, with "default" (and the
// empty setting) resolved by the routine the plug-in uses.
std::string ResolveDatabaseSetting(host::HostApplication& host, const std::string& setting);

}  // namespace kvo::maintenance
