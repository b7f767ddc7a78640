/*
 * Runs LibraryForm from Form_Load to its outcome against a host folder on disk, to pin down which
 * steps each mode runs, in which order, with which backups and log lines. Most tests use
 * RunTest::Run, which swaps the step table for one that records names, so only the form's own
 * control flow is at work. The download genres come first, then the backups and the phases of the
 * chosen mode. An ordinary exception in a phase is logged and the next phase runs, while
 * RunStopped or a failure in the main part ends the run.
 */
#include "maintenance/run/library_form.h"

#include <csignal>
#include <set>

#include <gtest/gtest.h>

#include "library_rig.h"
#include "maintenance/steps/run_steps.h"
#include "test_steps.h"

namespace kvo::maintenance {
namespace {

using test::ReadFile;
using testing::HostFolder;

using testing::RigTime;
using testing::TestSteps;
constexpr auto FixedTime = RigTime;

// The suffix that backups get at the moment FixedTime returns. The two must agree, or each check
// for an existing backup looks for the wrong name.
constexpr const char* kStamp = "_Copy Dated_12132026_94920_PM_";

class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    folder_.Write("Config/settings.ini", "[Plugins]\nkvoMusic=1\n");
    folder_.Write("Lists/a.pla", "CDJ Playlist V1.1\n");
    folder_.Write("M3u/a.m3u", "#EXTM3U\n");
    std::filesystem::create_directories(folder_.Path() / "Music");
    auto db = db::Database::Open(folder_.Path() / "lib.db", db::OpenMode::kCreate);
    // The rows are chosen for the checks: genre number 17 appears twice to show which row wins,
    // and the single row in SpinnerID3Differences shows later whether a run emptied that table.
    db.ExecuteScript(
        "CREATE TABLE SpinnerGenre (ID INTEGER PRIMARY KEY AUTOINCREMENT, GenreID INTEGER, Genre VARCHAR(255));"
        "INSERT INTO SpinnerGenre (GenreID, Genre) VALUES (17, 'Rock'), (0, 'Blues'), (17, 'Rock and more');"
        "CREATE TABLE SpinnerID3Differences (ID INTEGER PRIMARY KEY AUTOINCREMENT, Artist VARCHAR(255));"
        "INSERT INTO SpinnerID3Differences (Artist) VALUES ('someone');"
        "CREATE TABLE Spinner (ID INTEGER PRIMARY KEY AUTOINCREMENT, Filename VARCHAR(255), Artist VARCHAR(255),"
        " Album VARCHAR(255), Song VARCHAR(255), Genre VARCHAR(255));");
  }

  // Settings of section Corvane, the library folders given.
  void Settings(const std::string& lines) {
    // The three paths come first and the test's lines after them. Since the first of two equal
    // keys counts, a test cannot override these paths through this helper and writes the file
    // itself instead.
    const std::string base = folder_.Path().string();
    folder_.Write("Config/kvoMusic.ini", "[Corvane]\nVazodo_CDJ_DB=" + base + "/lib.db\nPlayListPath=" + base +
                                             "/Lists\nPlayListPath2=" + base + "/M3u\n" + lines);
  }

  // Runs the form with every step recording its name.
  RunOutcome Run(const std::function<void(TestSteps&)>& prepare = {}) {
    TestSteps steps;
    // Recording is set up before prepare runs, so a step that a test replaces no longer adds its
    // name to calls_. The expected lists below leave such steps out.
    steps.Record(calls_);
    if (prepare) prepare(steps);
    LibraryForm form(
        host_, display_, [] { return FixedTime(); }, steps.Table());
    const RunOutcome outcome = form.Form_Load();
    // Copied out now because the form, and the genre names with it, is gone when Run returns.
    genre_17_ = form.gGenreNames()[17];
    return outcome;
  }

  // Counts through a connection of its own. 1 means the row from the constructor is still there, 0
  // that the run cleared the table.
  int Differences() {
    auto db = db::Database::Open(folder_.Path() / "lib.db");
    return static_cast<int>(db.ExecuteScalar("SELECT COUNT(*) FROM SpinnerID3Differences")->AsInt());
  }
  bool Exists(const std::string& relative) { return std::filesystem::exists(folder_.Path() / relative); }

  HostFolder folder_;
  AutomationHost host_{folder_.Path()};
  ProgressDisplay display_{nullptr, false};
  std::vector<std::string> calls_;
  std::string genre_17_;
};

TEST(RunStepsTest, OneRowPerStepEachWithItsFunctionAndTheStepListsCaption) {
  const StepTable steps = RunSteps();
  ASSERT_EQ(steps.size(), static_cast<std::size_t>(Step::kCount));
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Names must be unique because tests replace a step by its name.
    EXPECT_TRUE(names.insert(steps[i].name).second) << steps[i].name;
    // Each row has a function except kCorrelateDownloadTable, and each has a caption except
    // kPopulateGenre. A new step without either fails here.
    EXPECT_EQ(static_cast<bool>(steps[i].run), i != static_cast<std::size_t>(Step::kCorrelateDownloadTable)) << i;
    EXPECT_EQ(steps[i].caption.empty(), i == static_cast<std::size_t>(Step::kPopulateGenre)) << i;
  }
  const auto row = [&](Step step) { return steps[static_cast<std::size_t>(step)]; };
  EXPECT_EQ(row(Step::kCapturePlaylists).caption, "1. Capture Playlists");
  EXPECT_EQ(row(Step::kRefreshAlbumCovers).caption, "10. Verify Album Covers");
  EXPECT_EQ(row(Step::kAddFilesToLibrary).caption, "1. Add files to Library");
  EXPECT_EQ(row(Step::kAddFilesToLibrary).name, "AddFilesToLibrary");
  // The display's entry numbers double as step numbers, so a step placed among the listed ones
  // without an entry would shift the entries after it.
  EXPECT_EQ(static_cast<int>(Step::kPopulateGenre), ProgressDisplay::kEntryCount) << "the listed steps come first";
}

TEST_F(RunTest, FullReconcileRunWalksEveryPhaseInOrder) {
  // The one setup that reaches everything: Reconcile with a library folder brings the ten phases,
  // and ReconcileOption adds the report at the end.
  Settings("Reconcile=1\nReconcileOption=1\nLibraryRoot=" + (folder_.Path() / "Music").string() + "\n");
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.result, RunResult::kFinished) << outcome.reason;
  EXPECT_EQ(calls_, (std::vector<std::string>{"PopulateGenre", "CapturePlaylists", "RemoveDuplicates", "VerifyID3Tags",
                                              "RefreshDatabase", "PopulateSpinnerTracks", "PopulateSpinnerArtist",
                                              "RefreshPlaylist", "CreateNewPlaylists", "RefreshAlbumCovers",
                                              "OutputReconcileTable"}));
  EXPECT_EQ(genre_17_, "Rock and more") << "a later row of the same number replaces the name";
  EXPECT_EQ(Differences(), 0);
  EXPECT_TRUE(Exists(std::string("lib.db") + kStamp));
  EXPECT_TRUE(Exists(std::string("Lists") + kStamp + "/a.pla"));
  EXPECT_TRUE(Exists(std::string("M3u") + kStamp + "/a.m3u"));
  EXPECT_TRUE(display_.Shown());
  EXPECT_TRUE(display_.HeadingEnabled());
  for (int i = 0; i < ProgressDisplay::kEntryCount; ++i) EXPECT_TRUE(display_.EntryEnabled(i)) << i;
  // Entries count from 0, so 9 is phase 10. The report has no entry of its own in this list: it
  // changes the item text and leaves the selection where it was.
  EXPECT_EQ(display_.Selected(), 9);
  EXPECT_EQ(display_.Item(), "1. Output Reconcilliation File");
  EXPECT_TRUE(folder_.LogLines().empty());
}

TEST_F(RunTest, ReconcileVariants) {
  const struct {
    const char* name;
    std::string settings;
    std::vector<std::string> calls;
    // Rows left in SpinnerID3Differences. The playlists-only run leaves the row alone; the two
    // Reconcile runs clear it, even the one without a library that goes straight to the report.
    // The constructor's row is not put back between cases, so the case that expects 1 has to come
    // first.
    int differences;
  } cases[] = {
      {"playlists only: phases 1, 8 and 9, no report", "PlaylistsOnly=1\nReconcileOption=1\n", {"PopulateGenre", "CapturePlaylists", "RefreshPlaylist", "CreateNewPlaylists"}, 1},
      {"no library: only the report", "Reconcile=1\nReconcileOption=1\n", {"PopulateGenre", "OutputReconcileTable"}, 0},
      {"ID3Reconcile off skips phase 3",
       "Reconcile=1\nID3Reconcile=0\nLibraryRoot=" + (folder_.Path() / "Music").string() + "\n",
       {"PopulateGenre", "CapturePlaylists", "RemoveDuplicates", "RefreshDatabase", "PopulateSpinnerTracks",
        "PopulateSpinnerArtist", "RefreshPlaylist", "CreateNewPlaylists", "RefreshAlbumCovers"},
       0},
  };
  for (const auto& c : cases) {
    calls_.clear();
    Settings(c.settings);
    EXPECT_EQ(Run().result, RunResult::kFinished) << c.name;
    EXPECT_EQ(calls_, c.calls) << c.name;
    EXPECT_EQ(Differences(), c.differences) << c.name;
  }
  // Still the display of the last case, where ID3Reconcile=0 leaves phase 3, entry 2, switched
  // off.
  EXPECT_FALSE(display_.EntryEnabled(2));
}

TEST_F(RunTest, SingleStepModesShowTheirEntryAndBackUpWhatTheyChange) {
  const std::string library = "LibraryRoot=" + (folder_.Path() / "Music").string() + "\n";
  const struct {
    std::string settings;
    const char* operation;
    // The entry's index in the display's list, counted from 0 across the entries of both the
    // phases and the single steps.
    int entry;
    // Which of the three backups must exist afterwards. PlaToM3u backs up only the M3u folder,
    // M3uToPla only Lists, and MakeRemote all three. ID3Update and AlbumPicker are given together
    // with Reconcile=1 and must win over it, so the full run's backups must not appear either.
    bool database, lists, m3u;
  } cases[] = {
      {library + "ID3Update=1\nReconcile=1\n", "UpdateDBfromID3", 14, true, false, false},
      {library + "AddFiles=1\n", "AddFilesToLibrary", 16, false, false, false},
      {library + "ID3Write=1\n", "StoreID3", 13, false, false, false},
      {"AlbumPicker=1\nReconcile=1\n", "BuildAlbumPicker", 10, false, false, false},
      {"PlaToM3u=1\n", "aPlaToM3u_Click", 11, false, false, true},
      {"MakeRemote=1\n", "MakeRemote", 15, true, true, true},
      {"M3uToPla=1\n", "M3uToPla", 12, false, true, false},
  };
  for (const auto& c : cases) {
    // The fixed clock gives each case the same backup names, so a copy left by the case before
    // would pass for this one's.
    for (const char* name : {"lib.db", "Lists", "M3u"}) std::filesystem::remove_all(folder_.Path() / (name + std::string(kStamp)));
    calls_.clear();
    Settings(c.settings);
    EXPECT_EQ(Run().result, RunResult::kFinished) << c.operation;
    EXPECT_EQ(calls_, (std::vector<std::string>{"PopulateGenre", c.operation}));
    EXPECT_EQ(display_.Selected(), c.entry) << c.operation;
    EXPECT_EQ(Exists(std::string("lib.db") + kStamp), c.database) << c.operation;
    EXPECT_EQ(Exists(std::string("Lists") + kStamp), c.lists) << c.operation;
    EXPECT_EQ(Exists(std::string("M3u") + kStamp), c.m3u) << c.operation;
  }
}

TEST_F(RunTest, CtrlCBetweenPhasesEndsTheRunAtTheNextPhase) {
  Settings("Reconcile=1\nReconcileOption=1\nLibraryRoot=" + (folder_.Path() / "Music").string() + "\n");
  // Without the handler, the SIGINT raised below would end the test process.
  AbortFlag::InstallSignalHandler();
  const RunOutcome outcome = Run([](TestSteps& steps) {
    steps.Replace("RefreshDatabase", [](LibraryForm& f, PhaseState&) {
      // raise returns only after the handler has run, so the press is already pending at the next
      // line and the first check cannot pass by chance.
      std::raise(SIGINT);
      // The press takes effect only where the run lets pending events run.
      EXPECT_FALSE(f.Abort().IsSet());
      f.Log().LetPendingEventsRun();
      EXPECT_TRUE(f.Abort().IsSet());
    });
  });
  EXPECT_EQ(outcome.result, RunResult::kAborted);
  // RefreshDatabase ran too, but its replacement does not record itself.
  EXPECT_EQ(calls_, (std::vector<std::string>{"PopulateGenre", "CapturePlaylists", "RemoveDuplicates", "VerifyID3Tags"}));
  EXPECT_EQ(display_.Selected(), 4) << "phase 5's entry is selected, its operation never runs";
  // Pending presses outlive the form, so they are cleared here to keep them from aborting a later
  // test's run.
  AbortFlag::ClearPendingPresses();
}

TEST_F(RunTest, FailingPhaseDoesNotStopTheNextButARunStopDoes) {
  Settings("Reconcile=1\nLibraryRoot=" + (folder_.Path() / "Music").string() + "\n");
  RunOutcome outcome = Run([](TestSteps& steps) {
    // An ordinary exception belongs to its phase: it is logged once, the later phases still run up
    // to the album covers, and only the result tells of the error.
    steps.Replace("RemoveDuplicates", [](LibraryForm&, PhaseState&) { throw std::runtime_error("disk on fire"); });
  });
  EXPECT_EQ(outcome.result, RunResult::kFinishedWithErrors);
  EXPECT_EQ(calls_.back(), "RefreshAlbumCovers");
  ASSERT_EQ(folder_.LogLines().size(), 1u);
  EXPECT_EQ(folder_.LogLines()[0], "kvoMusic\tUpdate Database Error: Line 0 disk on fire");

  calls_.clear();
  outcome = Run([](TestSteps& steps) {
    steps.Replace("RefreshDatabase", [](LibraryForm&, PhaseState&) { throw RunStopped("no own album identifier is free"); });
  });
  EXPECT_EQ(outcome.result, RunResult::kStopped);
  EXPECT_EQ(outcome.reason, "no own album identifier is free");
  // The step before the one that threw. RunStopped goes past the handling that let the first run
  // continue, and its text becomes the outcome's reason.
  EXPECT_EQ(calls_.back(), "VerifyID3Tags");
}

TEST_F(RunTest, RunsThatStop) {
  // The plug-in not enabled (names compare exactly).
  folder_.Write("Config/settings.ini", "[Plugins]\nKVOMUSIC=1\nkvoMusic=0\n");
  // A mode is set, so the missing plug-in entry alone accounts for the stop.
  Settings("Reconcile=1\n");
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.result, RunResult::kStopped);
  EXPECT_EQ(outcome.reason,
            "kvoMusic must be enabled to perform management activities: set kvoMusic=1 in section [Plugins] of the "
            "host folder's Config/settings.ini");
  EXPECT_FALSE(display_.Shown());
  EXPECT_TRUE(calls_.empty());
  // The log gets the short sentence, while the outcome's reason also says which setting to change.
  EXPECT_EQ(folder_.LogLines(), std::vector<std::string>{"kvoMusic\tkvoMusic must be enabled to perform management activities"});
}

TEST_F(RunTest, PlaylistFolderHoldingTheDatabaseKeepsItsBackupInTheFolderBackup) {
  // The database's backup is made first, inside the playlist folder, so the folder's backup holds it.
  std::filesystem::rename(folder_.Path() / "lib.db", folder_.Path() / "Lists" / "lib.db");
  const std::string base = folder_.Path().string();
  folder_.Write("Config/kvoMusic.ini", "[Corvane]\nVazodo_CDJ_DB=" + base + "/Lists/lib.db\nPlayListPath=" + base +
                                           "/Lists\nPlayListPath2=" + base + "/M3u\nReconcile=1\n");
  EXPECT_EQ(Run().result, RunResult::kFinished);
  // Both names carry the stamp: the database's copy is made in Lists first and is then copied
  // along with the folder. With the order reversed, the folder's backup would hold only lib.db
  // itself.
  EXPECT_TRUE(Exists(std::string("Lists") + kStamp + "/lib.db" + kStamp));
  EXPECT_TRUE(Exists(std::string("Lists") + kStamp + "/a.pla"));
}

TEST_F(RunTest, StartUpAndMainFailuresAreLoggedAndStopTheRun) {
  const std::string base = folder_.Path().string();
  const struct {
    const char* name;
    std::string settings;
    const char* logged;
  } cases[] = {
      {"setting that fails its conversion", "ImagesWide=\nReconcile=1\n", "setting ImagesWide=\"\" of section "},
      {"database missing", "Vazodo_CDJ_DB=" + base + "/none.db\nReconcile=1\n", "the library database "},
  };
  for (const auto& c : cases) {
    // Clears the log so that the single line expected below comes from this case.
    std::filesystem::remove(folder_.Path() / "Logs" / "host.log");
    calls_.clear();
    // The first of two equal keys counts.
    folder_.Write("Config/kvoMusic.ini", "[Corvane]\n" + c.settings + "Vazodo_CDJ_DB=" + base + "/lib.db\n");
    EXPECT_EQ(Run().result, RunResult::kStopped) << c.name;
    EXPECT_TRUE(calls_.empty()) << c.name;
    const auto lines = folder_.LogLines();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].rfind(std::string("kvoMusic\t") + c.logged, 0), 0u) << lines[0];
  }
  // Opening a library that is missing must not create an empty one in its place.
  EXPECT_FALSE(Exists("none.db"));

  // A genre number outside 0 to 255 stops main before any mode runs.
  std::filesystem::remove(folder_.Path() / "Logs" / "host.log");
  calls_.clear();
  db::Database::Open(folder_.Path() / "lib.db").ExecuteCommand("INSERT INTO SpinnerGenre (GenreID, Genre) VALUES (300, 'x')");
  Settings("Reconcile=1\n");
  EXPECT_EQ(Run().result, RunResult::kStopped);
  EXPECT_TRUE(calls_.empty());
  // The row is still there, so the reconcile run had not begun when main stopped.
  EXPECT_EQ(Differences(), 1);
  ASSERT_EQ(folder_.LogLines().size(), 1u);
  EXPECT_EQ(folder_.LogLines()[0].rfind("kvoMusic\ttable SpinnerGenre of the library database " +
                                            (folder_.Path() / "lib.db").string() +
                                            " holds the genre number 300, outside 0 to 255, in its row of ID ",
                                        0),
            0u)
      << folder_.LogLines()[0];
  // Main stopped before the backups: none is left behind.
  EXPECT_FALSE(Exists(std::string("Lists") + kStamp));
  // The genre numbers are checked ahead of the backups, so a bad row costs no copies.
  EXPECT_FALSE(Exists(std::string("M3u") + kStamp));
}

TEST_F(RunTest, DefaultDatabaseSettingIsTheHostFoldersDatabase) {
  std::filesystem::create_directories(folder_.Path() / "Data" / "kvoMusic");
  std::filesystem::copy_file(folder_.Path() / "lib.db", folder_.Path() / "Data" / "kvoMusic" / "kvoMusic.mdb");
  folder_.Write("Config/kvoMusic.ini", "[Corvane]\nVazodo_CDJ_DB=default\nReconcile=1\n");
  // This form gets the real step table. With no library folder set, Reconcile has no library
  // phases to run, so the fixture's few tables are enough.
  LibraryForm form(
      host_, display_, [] { return FixedTime(); }, RunSteps());
  EXPECT_EQ(form.Form_Load().result, RunResult::kFinished);
  EXPECT_EQ(form.DatabasePath(), (folder_.Path() / "Data" / "kvoMusic" / "kvoMusic.mdb").string());
  EXPECT_TRUE(Exists(std::string("Data/kvoMusic/kvoMusic.mdb") + kStamp));
  // The word default is resolved in memory only; the settings file must keep its bytes.
  EXPECT_EQ(ReadFile(folder_.Path() / "Config" / "kvoMusic.ini"), "[Corvane]\nVazodo_CDJ_DB=default\nReconcile=1\n");
}

TEST_F(RunTest, RunWithoutAModeSaysSo) {
  Settings("");
  LibraryForm form(
      host_, display_, [] { return FixedTime(); }, RunSteps());
  const RunOutcome outcome = form.Form_Load();
  // A run without a mode counts as finished and not as stopped; the reason and the log line are
  // what tell the user that nothing happened.
  EXPECT_EQ(outcome.result, RunResult::kFinished);
  EXPECT_EQ(outcome.reason, "no mode is set: nothing was done");
  EXPECT_EQ(folder_.LogLines(), std::vector<std::string>{"kvoMusic\tno mode is set: nothing was done"});
}

TEST_F(RunTest, FailureEscapingTheDownloadGenresIsMainsAndNoModeRuns) {
  Settings("Reconcile=1\n");
  const RunOutcome outcome = Run([](TestSteps& steps) {
    // The same exception as in the failing phase above, but thrown by the step that comes before
    // the modes. No phase is there to absorb it, so it reaches main's own handling, which logs it
    // under main's label and stops the run.
    steps.Replace("PopulateGenre", [](LibraryForm&, PhaseState&) { throw std::runtime_error("disk on fire"); });
  });
  EXPECT_EQ(outcome.result, RunResult::kStopped);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(Differences(), 1) << "the reconcile run never began";
  EXPECT_EQ(folder_.LogLines(), std::vector<std::string>{"kvoMusic\tkvoMusicShelfwise Main Line 80 disk on fire"});
}

}  // namespace
}  // namespace kvo::maintenance
