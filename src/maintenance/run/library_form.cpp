#include "maintenance/run/library_form.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/version.h"
#include "library/library_location.h"
#include "maintenance/folders/music_folder_listing.h"
#include "maintenance/id3/trailer_batch.h"
#include "maintenance/phase_state/kept_differences.h"
#include "maintenance/run/mode_choice.h"
#include "platform/host/host_application.h"

namespace kvo::maintenance {
namespace {

// Whether the difference table may hold rows to delete: false only when it
// was read and found empty (its delete would still be a write transaction,
// journal and syncs, that changes nothing). A table that cannot be read is
// left to the delete, which reports it.
bool HasDifferenceRows(db::Database& db) {
  try {
    return db.ExecuteScalar("SELECT ID FROM SpinnerID3Differences LIMIT 1").has_value();
  } catch (const std::exception&) {
    return true;
  }
}

// A database file that holds no table (an empty file) is no library: what it
// is, and where its dated copies are, rather than the first query that
// misses a table. Throws HouseFault.
void RequireTables(db::Database& db, const std::string& path) {
  if (!db.TableNames().empty()) return;
  std::error_code error;
  const bool empty = std::filesystem::file_size(path, error) == 0 && !error;
  throw HouseFault("the library database " + path + (empty ? " is an empty file" : " holds no table") +
                   ", not a library: " + std::string(kDatedCopies) +
                   " (kvohost makes the tables of a new, empty library in it when it next starts)");
}

// A database file that is not there, or a folder: where the library would
// lie, and what makes one, rather than the database's "unable to open
// database file". Throws HouseFault.
void RequireDatabaseFile(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status found = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(found)) {
    throw HouseFault("the library database " + path +
                     " is a folder, not a file: setting Vazodo_CDJ_DB names the library's file (default: "
                     "Data/kvoMusic/kvoMusic.mdb of the host folder)");
  }
  // A file that cannot be looked at: the open says why.
  if (std::filesystem::exists(found) || (error && error != std::errc::no_such_file_or_directory)) return;
  throw HouseFault("the library database " + path +
                   " is missing (kvohost makes a new, empty library there when it next starts; setting "
                   "Vazodo_CDJ_DB names the file where the library lies elsewhere)");
}

}  // namespace

LibraryForm::LibraryForm(host::HostApplication& host, ProgressDisplay& display, LocalClock clock, StepTable steps)
    : host_(host), display_(display), clock_(std::move(clock)), log_(&host, display, abort_), steps_(steps) {
  ProgressDisplay::EntryCaptions captions;
  for (std::size_t i = 0; i < captions.size() && i < steps_.size(); ++i) captions[i] = steps_[i].caption;
  display_.SetEntryCaptions(std::move(captions));
}

void LibraryForm::EndRun() {
  if (!gConnection) return;
  ErrorTrap trap(log_, "Update Database Error:");
  try {
    trap.Line(0, [&] { phases_.marks.PutBack(log_, *gConnection); });
  } catch (const RunStopped&) {
    // The run is stopping already.
  }
}

std::filesystem::path LibraryForm::TagJournal() const {
  return TrailerJournalPath(host_.GetAppPath());
}

void LibraryForm::TellSummary() {
  if (!library_before_ || !gConnection) return;
  try {
    const std::vector<std::string> removed = library_before_->CompareWith(phases_.library_rows, *gConnection, summary_);
    // Each album and track the run removed is named, whichever step removed it.
    for (const std::string& line : removed) log_.LogNote("kvoMusic", line);
    summary_text_ = summary_.Text();
    display_.ShowSummary(summary_text_);
    // A run started from the setup window has no terminal: the host log keeps it too.
    log_.WriteHostLog("kvoMusic", "Summary: " + summary_text_);
  } catch (const std::exception&) {
    // A library that cannot be read now tells nothing; the run's errors say why.
  }
  library_before_.reset();
}

void LibraryForm::Call(Step step) {
  const StepRow& row = Row(step);
  if (!row.run) return;
  // Steps trap their own errors; whatever escapes one is logged here so
  // that it never stops the phases after it.
  ErrorTrap trap(log_, "Update Database Error:");
  last_called_ = step;
  trap.Line(0, [&] { row.run(*this, phases_); });
  log_.LetPendingEventsRun();
  if (abort_.IsSet() && !aborted_in_) aborted_in_ = step;
}

RunOutcome LibraryForm::Form_Load() {
  // The presses recorded before the run (a Ctrl-C while the program took its
  // lock) are the run's; its end forgets those it had.
  const struct ForgetsPresses {
    ~ForgetsPresses() { AbortFlag::ClearPendingPresses(); }
  } forgets;
  log_.LetPendingEventsRun();
  if (abort_.IsSet()) return {RunResult::kAborted, "aborted by Ctrl-C as the run started: nothing was done"};
  bool plugin_enabled = false;
  LeavingTrap trap(log_, "kvoMusicShelfwise Load");
  bool ran = false;
  try {
    const bool loaded = trap.Run([&] {
      trap.At(10);
      display_.SetVersion(std::string("Version ") + kVersionText);
      trap.At(20);
      settings_ = ReadRunSettings(host_);
      trap.At(30);
      database_path_ = ResolveDatabaseSetting(host_, settings_.gDatabasePath);
      trap.At(40);
      library_folders_ = BuildLibraryFolders(settings_.gLibraryRoot, settings_.mLibraryDepth);
      trap.At(50);
      for (const std::string& name : host_.GetPlugins()) {
        if (name == "kvoMusic") {
          plugin_enabled = true;
          break;
        }
      }
      if (!plugin_enabled) {
        log_.WriteHostLog("kvoMusic", "kvoMusic must be enabled to perform management activities");
        return;
      }
      trap.At(60);
      display_.SetHeadingEnabled(false);
      for (int i = 0; i < ProgressDisplay::kEntryCount; ++i) display_.SetEntryEnabled(i, false);
      trap.At(70);
      display_.Show();
      for (const std::string& line : settings_.numbers_not_read) log_.LogNote("kvoMusic", line);
      // Tags a run killed in the middle of a batch left half written are
      // finished first, in the library's files only.
      std::vector<std::filesystem::path> folders;
      if (library_folders_) {
        for (const LibraryFolder& folder : library_folders_->Entries()) folders.emplace_back(folder.path);
      }
      journal_tags_finished_ = FinishTrailerJournal(log_, TagJournal(), folders);
      summary_.tags_written += journal_tags_finished_;
      trap.At(80);
      ran = main();
    });
    if (!loaded) stopped_ = RunOutcome{RunResult::kStopped, "the start-up failed: " + log_.LastError()};
  } catch (const RunStopped& stop) {
    stopped_ = RunOutcome{RunResult::kStopped, stop.what()};
  }
  // Clean-up: the work objects and the connection go, the window closes.
  EndRun();
  TellSummary();
  phases_.Clear();
  for (auto& ahead : playlist_backups_ahead_) ahead.reset();
  ors_.reset();
  genre_dictionary_.clear();
  library_folders_.reset();
  gConnection.reset();
  display_.Close();

  RunOutcome outcome = Outcome(plugin_enabled, ran);
  if (plugin_enabled) outcome.settings_notes = settings_.numbers_not_read;
  return outcome;
}

RunOutcome LibraryForm::Outcome(bool plugin_enabled, bool ran) const {
  if (stopped_) return *stopped_;
  if (!plugin_enabled) {
    return {RunResult::kStopped,
            "kvoMusic must be enabled to perform management activities: set kvoMusic=1 in section [Plugins] of the "
            "host folder's Config/settings.ini"};
  }
  if (!ran) return {RunResult::kStopped, "the run stopped: " + log_.LastError()};
  if (abort_.IsSet()) return {RunResult::kAborted, AbortedReason()};
  if (!log_.HostLogFailure().empty()) {
    // The lines went to stderr alone: a scheduler that keeps no output has no log of the run.
    std::string reason = "the run's lines could not be written to the host log (" + log_.HostLogFailure() +
                         "): they went to stderr alone";
    if (log_.ErrorCount() > 0) reason += "; the run logged errors there, the first: " + log_.FirstError();
    return {RunResult::kFinishedWithErrors, reason};
  }
  if (log_.ErrorCount() == 0 && !notice_.empty()) return {RunResult::kFinished, notice_};
  if (log_.ErrorCount() > 0) {
    const int count = log_.ErrorCount();
    return {RunResult::kFinishedWithErrors, "the run ended with " + std::to_string(count) +
                                                (count == 1 ? " error" : " errors") +
                                                " in the host log, the first: " + log_.FirstError()};
  }
  return {};
}

// NOLINTNEXTLINE(bugprone-exception-escape): a member, not the program's entry
bool LibraryForm::main() {
  LeavingTrap trap(log_, "kvoMusicShelfwise Main");
  return trap.Run([&] {
    if (ChooseMode(settings_) == RunMode::Reconcile) {
      const std::array<const std::string*, 2> folders = {&settings_.gPlayListPath, &settings_.gPlayListPath2};
      for (std::size_t n = 0; n < folders.size(); ++n) {
        if (CopiesAheadAlike(*folders[n], {database_path_, *folders[1 - n]})) {
          playlist_backups_ahead_[n].emplace(clock_, *folders[n]);
        }
      }
      // The tag verification walks the first library folder's albums first:
      // their files are read on other threads while the tables are read and
      // the backups made. The verification lists the folders again as they
      // are then, and goes on with what was read of the same albums.
      const bool verifies = settings_.mID3Reconcile && !settings_.mPlaylistsOnly && !settings_.gLibraryRoot.empty();
      if (verifies && library_folders_ && !library_folders_->Entries().empty()) {
        phases_.scan.ReadAheadAlbums(
            library_folders_->Entries().front().path,
            [&](std::string_view artist) { return IsExcludedArtist(settings_, artist); }, false);
      }
    }
    trap.At(10);
    RequireDatabaseFile(database_path_);
    gConnection.emplace(db::Database::Open(database_path_, db::OpenMode::kReadWrite));
    RequireTables(*gConnection, database_path_);
    // The phases read whole tables again and again: up to 64 MiB of the
    // library stays in memory for the run instead of the default 2 MiB.
    // Deleted rows are zeroed only where that costs no more writes (SQLite
    // as built here zeroes every page a delete frees, each one journaled
    // first: emptying the difference table rewrote it whole).
    gConnection->ExecuteScript("PRAGMA cache_size = -65536; PRAGMA secure_delete = FAST");
    // The tracks are read on a thread while this one reads the download
    // table and the albums; nothing is written before the snapshot has them.
    LibraryRows& rows = phases_.library_rows;
    rows.ReadTracksAhead(*gConnection, database_path_);
    try {
      rows.Downloads(*gConnection);
    } catch (const std::exception&) {
      // Read again by the genres' step, which reports the failure.
    }
    try {
      library_before_ = LibrarySnapshot::Of(rows, *gConnection);
    } catch (const std::exception&) {
      // No summary: a library that cannot be read fails the steps that need it.
    }
    rows.FinishReadingAhead(*gConnection);
    try {
      // No record knows a recording (a first run, a database of an earlier
      // build): each file's is read with its trailer, ahead of the walks.
      phases_.scan.ReadRecordingsAhead(!HoldsRecordings(rows.TrackFiles(*gConnection)));
    } catch (const std::exception&) {
      // The phases read the record again, and report the failure.
    }
    trap.At(20);
    genre_dictionary_.clear();
    trap.At(30);
    db::Statement genres = gConnection->Prepare("SELECT GenreID, Genre, ID FROM SpinnerGenre ORDER BY ID");
    trap.At(40);
    random_.seed(fixed_seed_.value_or(static_cast<std::uint32_t>(std::time(nullptr))));
    trap.At(50);
    genre_names_.fill("");
    trap.At(60);
    while (genres.Step()) {
      // A row another program wrote that names no genre of a tag.
      const auto faulty = [&](const std::string& holds) {
        return HouseFault("table SpinnerGenre of the library database " + database_path_ + " holds " + holds +
                          " in its row of ID " + genres.GetText(2) + ": mend or delete that row");
      };
      if (genres.IsNull(0) || genres.IsNull(1)) throw faulty("no genre number or no genre name");
      const std::int64_t id = genres.GetInt(0);
      if (id < 0 || id > 255) throw faulty("the genre number " + std::to_string(id) + ", outside 0 to 255,");
      genre_names_[static_cast<std::size_t>(id)] = genres.GetText(1);
    }
    trap.At(70);
    BuildORsRecordset(ors_);
    trap.At(80);
    // PopulateGenre traps its own errors; what escapes it is main's.
    if (const StepRow& genres = Row(Step::kPopulateGenre); genres.run) genres.run(*this, phases_);
    trap.At(90);
    UpdateDatabase();
    trap.At(95);
    EndRun();
    TellSummary();
    trap.At(100);
    ors_.reset();
    gConnection.reset();
    genre_dictionary_.clear();
  });
}

std::string LibraryForm::AbortedReason() const {
  const int entry = aborted_in_ ? static_cast<int>(*aborted_in_) : display_.Selected();
  std::string reason = "aborted by Ctrl-C";
  if (entry >= 0 && static_cast<std::size_t>(entry) < steps_.size() &&
      !steps_[static_cast<std::size_t>(entry)].caption.empty()) {
    reason += " in step \"" + std::string(steps_[static_cast<std::size_t>(entry)].caption) + "\"";
  } else {
    reason += " before its first step";
  }
  reason += ": what the run did before was kept";
  if (!summary_text_.empty()) reason += " (" + summary_text_ + ")";
  return reason + ", the rest was not done";
}

void LibraryForm::Tell(const std::string& notice) {
  log_.LogNote("kvoMusic", notice);
  notice_ = notice;
}

bool LibraryForm::EnterPhase(int phase) {
  // A press before the step's entry is selected was a press in the step before.
  log_.LetPendingEventsRun();
  if (abort_.IsSet() && !aborted_in_) aborted_in_ = last_called_;
  display_.SelectEntry(phase - 1);
  log_.LetPendingEventsRun();
  return !abort_.IsSet();
}

void LibraryForm::UpdateDatabase() {
  ErrorTrap trap(log_, "Update Database Error:");
  const RunMode mode = ChooseMode(settings_);
  const auto backup_file = [&](int line, const std::string& path) {
    trap.Line(line, [&] { TimeStampBackup(log_, clock_, path); });
  };
  const auto backup_folder = [&](int line, const std::string& path, FolderBackupAhead* ahead = nullptr) {
    trap.Line(line, [&] { TimeStampFolderBackup(log_, clock_, path, ahead); });
  };
  const auto show_entry = [&](int line, int entry) {
    trap.Line(line, [&] {
      display_.SetEntryEnabled(entry, true);
      display_.SelectEntry(entry);
      log_.LetPendingEventsRun();
    });
  };

  switch (mode) {
    case RunMode::ID3Update:
      show_entry(10, 14);
      backup_file(20, database_path_);
      Call(Step::kUpdateDBfromID3);
      return;
    case RunMode::AddFiles:
      show_entry(40, 16);
      Call(Step::kAddFilesToLibrary);
      return;
    case RunMode::ID3Write:
      show_entry(60, 13);
      Call(Step::kStoreID3);
      return;
    case RunMode::AlbumPicker:
      show_entry(80, 10);
      Call(Step::kBuildAlbumPicker);
      return;
    case RunMode::PlaToM3u:
      show_entry(100, 11);
      backup_folder(110, settings_.gPlayListPath2);
      Call(Step::kPlaToM3u);
      return;
    case RunMode::MakeRemote:
      show_entry(130, 15);
      backup_file(140, database_path_);
      backup_folder(150, settings_.gPlayListPath);
      backup_folder(160, settings_.gPlayListPath2);
      Call(Step::kMakeRemote);
      return;
    case RunMode::M3uToPla:
      show_entry(180, 12);
      backup_folder(190, settings_.gPlayListPath);
      Call(Step::kM3uToPla);
      return;
    case RunMode::None:
      trap.Line(200, [&] { Tell(WhyNoMode(settings_, journal_tags_finished_)); });
      return;
    case RunMode::Reconcile:
      break;
  }

  // The reconcile run.
  backup_file(210, database_path_);
  const auto ahead = [&](std::size_t folder) {
    auto& copy = playlist_backups_ahead_[folder];
    return copy ? &*copy : nullptr;
  };
  backup_folder(220, settings_.gPlayListPath, ahead(0));
  backup_folder(230, settings_.gPlayListPath2, ahead(1));
  trap.Line(240, [&] { display_.SetHeadingEnabled(true); });
  if (settings_.mPlaylistsOnly) {
    trap.Line(250, [&] {
      for (const int entry : {0, 7, 8}) display_.SetEntryEnabled(entry, true);
    });
    settings_.mID3Reconcile = false;
    have_library_ = false;
  } else {
    trap.Line(260, [&] {
      for (int i = 0; i < ProgressDisplay::kEntryCount; ++i) display_.SetEntryEnabled(i, true);
      if (!settings_.mID3Reconcile) display_.SetEntryEnabled(2, false);
    });
    trap.Line(270, [&] {
      if (HasDifferenceRows(*gConnection)) EmptyDifferences(*gConnection);
    });
    have_library_ = !settings_.gLibraryRoot.empty();
    if (!have_library_) trap.Line(275, [&] { Tell("LibraryRoot is not set: no music folder was reconciled"); });
  }
  trap.Line(280, [&] { display_.SelectEntry(-1); });

  const bool playlists_only = settings_.mPlaylistsOnly;
  // Phase n is the step of entry n - 1.
  const auto run = [&](Step phase) {
    if (!EnterPhase(static_cast<int>(phase) + 1)) return false;
    Call(phase);
    return true;
  };
  const bool finished = [&] {
    if (have_library_ || playlists_only) {
      if (!run(Step::kCapturePlaylists)) return false;
      if (!playlists_only && !run(Step::kRemoveDuplicates)) return false;
    }
    if (settings_.mID3Reconcile && have_library_ && !run(Step::kVerifyID3Tags)) return false;
    if (!have_library_ && !playlists_only) return true;
    if (!playlists_only) {
      if (!run(Step::kRefreshDatabase)) return false;
      if (!run(Step::kPopulateSpinnerTracks)) return false;
      if (!run(Step::kCorrelateDownloadTable)) return false;
      if (!run(Step::kPopulateSpinnerArtist)) return false;
    }
    if (!run(Step::kRefreshPlaylist)) return false;
    if (!EnterPhase(static_cast<int>(Step::kCreateNewPlaylists) + 1)) return false;
    BuildORsRecordset(ors_);
    Call(Step::kCreateNewPlaylists);
    if (!playlists_only && !run(Step::kRefreshAlbumCovers)) return false;
    return true;
  }();
  if (!finished) return;
  if (settings_.mReconcileReport && !playlists_only) {
    log_.SetItem(std::string(Row(Step::kOutputReconcileTable).caption));
    Call(Step::kOutputReconcileTable);
  }
  // The run reached its end: the tag differences kept for a report are in
  // this one's. A run stopped before keeps them for the next.
  log_.LetPendingEventsRun();
  if (phases_.tag_check_whole && !abort_.IsSet()) trap.Line(290, [&] { ReleaseKeptDifferences(*gConnection); });
}

std::string ResolveDatabaseSetting(host::HostApplication& host, const std::string& setting) {
  library::LibraryLocations locations;
  locations.gLibraryDatabase = setting;
  // The run never writes a setting: a database the CDJ program's options name
  // is used without being saved (the plug-in saves it at its next start-up).
  library::ResolveLibraryDatabase(
      locations, host.GetAppPath(),
      [&host](library::LibraryLocations& read) { library::ReadCDJOptions(host, read); },
      [](const library::LibraryLocations&) {});
  return locations.gLibraryDatabase;
}

}  // namespace kvo::maintenance
