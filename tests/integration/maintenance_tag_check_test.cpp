// The real kvoMusicManagement's tag check giving a file the name its tag's
// title or the bracket rule asks for while that name is taken: by a link to
// the file itself, by a copy, by a second hard link. No song is lost, every
// rename and delete is named in the host log, the file keeps its row and
// history, and the summary counts music files apart from playlist files.
// Then a run that removes albums and tracks names each of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "common/text.h"
#include "maintenance/id3/rename_journal.h"
#include "maintenance/id3/trailer_batch.h"
#include "maintenance/run/automation_host.h"
#include "maintenance/run/library_form.h"
#include "maintenance/steps/run_steps.h"
#include "maintenance/window/abort_flag.h"
#include "maintenance/window/logger.h"
#include "maintenance/window/progress_display.h"
#include "maintenance_house.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/process.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

using test::MaintenanceHouse;
using test::MusicFile;
using test::ProgramResult;
using Rows = std::vector<std::string>;

constexpr const char* kAlbum = "Music/The Koumcands/Stone";

void Settings(const MaintenanceHouse& house) {
  const fs::path& home = house.Home();
  fs::create_directories(home / "Lists");
  fs::create_directories(home / "M3u");
  house.Settings("Reconcile=1\nLibraryRoot=" + (home / "Music").string() + "\nPlayListPath=" +
                 (home / "Lists").string() + "\nPlayListPath2=" + (home / "M3u").string() + "\n");
}

// The album folder's entries: a file as "file <its tag's title>", a link as "link <its target>".
std::map<std::string, std::string> AlbumEntries(const MaintenanceHouse& house) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(house.Home() / kAlbum)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      entries[name] = "link " + fs::read_symlink(entry.path()).string();
    } else {
      const std::string bytes = test::ReadFile(entry.path());
      const std::string title = bytes.size() > 128 ? bytes.substr(bytes.size() - 125, 30) : "";
      entries[name] = "file " + title.substr(0, title.find('\0'));
    }
  }
  return entries;
}

// Each track as "ID|TimesPlayed|file name", in ID order.
Rows Tracks(const MaintenanceHouse& house) {
  Rows rows = house.Column("SELECT ID || '|' || TimesPlayed || '|' || SoundFile FROM Tracks ORDER BY ID");
  for (std::string& row : rows) row = ReplaceAll(row, (house.Home() / kAlbum).string() + "/", "");
  return rows;
}

TEST(MaintenanceTagCheck, ANameTakenByTheSameFileOrACopyLosesNoSong) {
  const std::string album = std::string("~/") + kAlbum + "/";
  const struct Case {
    const char* name;
    std::function<void(const fs::path& album)> change;  // after the first run
    std::map<std::string, std::string> entries;         // the album folder after the next
    Rows rows;                                          // "ID|TimesPlayed|file"
    Rows lines;                                         // the host log's lines of the tag check
    std::string files;                                  // the summary's count of music files
  } cases[] = {
      {"a link under the tag's name",
       [](const fs::path& album) {
         fs::rename(album / "The Koumcands - Broken.mp3", album / "The Koumcands - track01.mp3");
         fs::create_symlink("The Koumcands - track01.mp3", album / "The Koumcands - Broken.mp3");
       },
       {{"The Koumcands - Broken.mp3", "file Broken"}, {"The Koumcands - Night (Live).mp3", "file Night (Live)"}},
       {"1|10|The Koumcands - Broken.mp3", "2|20|The Koumcands - Night (Live).mp3"},
       {"kvoMusic\tVerify ID3: renamed " + album + "The Koumcands - track01.mp3 to The Koumcands - Broken.mp3 in "
                                                   "place of a link to it"},
       "music files: 0 copied, 1 renamed, 0 deleted"},
      {"the bracket rule, the parenthesised name a link",
       [](const fs::path& album) {
         fs::rename(album / "The Koumcands - Night (Live).mp3", album / "The Koumcands - Night [Live].mp3");
         fs::create_symlink("The Koumcands - Night [Live].mp3", album / "The Koumcands - Night (Live).mp3");
       },
       {{"The Koumcands - Broken.mp3", "file Broken"}, {"The Koumcands - Night (Live).mp3", "file Night (Live)"}},
       {"1|10|The Koumcands - Broken.mp3", "2|20|The Koumcands - Night (Live).mp3"},
       {"kvoMusic\tVerify ID3: renamed " + album + "The Koumcands - Night [Live].mp3 to The Koumcands - Night "
                                                   "(Live).mp3 in place of a link to it"},
       "music files: 0 copied, 1 renamed, 0 deleted"},
      {"a copy under the tag's name",
       [](const fs::path& album) {
         fs::copy_file(album / "The Koumcands - Broken.mp3", album / "The Koumcands - track01.mp3");
       },
       {{"The Koumcands - Broken.mp3", "file Broken"}, {"The Koumcands - Night (Live).mp3", "file Night (Live)"}},
       {"1|10|The Koumcands - Broken.mp3", "2|20|The Koumcands - Night (Live).mp3"},
       {"kvoMusic\tVerify ID3: deleted " + album + "The Koumcands - track01.mp3, a copy of " + album +
        "The Koumcands - Broken.mp3"},
       "music files: 0 copied, 0 renamed, 1 deleted"},
      {"a second hard link under another name",
       [](const fs::path& album) {
         fs::create_hard_link(album / "The Koumcands - Broken.mp3", album / "The Koumcands - track01.mp3");
       },
       {{"The Koumcands - Broken.mp3", "file Broken"},
        {"The Koumcands - Night (Live).mp3", "file Night (Live)"},
        {"The Koumcands - track01.mp3", "file Broken"}},
       {"1|10|The Koumcands - Broken.mp3", "2|20|The Koumcands - Night (Live).mp3", "3|0|The Koumcands - track01.mp3"},
       {"kvoMusic\tVerify ID3: " + album + "The Koumcands - track01.mp3 keeps its name: " + album +
        "The Koumcands - Broken.mp3 is the same file by another name"},
       "music files: 0 copied, 0 renamed, 0 deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenanceHouse house;
    house.Write(std::string(kAlbum) + "/The Koumcands - Broken.mp3", MusicFile("Broken", "The Koumcands", "Stone", 1));
    house.Write(std::string(kAlbum) + "/The Koumcands - Night (Live).mp3",
                MusicFile("Night (Live)", "The Koumcands", "Stone", 2, 5000));
    Settings(house);
    const ProgramResult first = house.Run();
    ASSERT_EQ(first.status, 0) << first.err;
    house.OpenDatabase().ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID * 10");
    ASSERT_EQ(Tracks(house), (Rows{"1|10|The Koumcands - Broken.mp3", "2|20|The Koumcands - Night (Live).mp3"}));

    c.change(house.Home() / kAlbum);
    for (int run = 1; run <= 2; ++run) {
      const std::size_t logged = house.HostLog().size();
      const ProgramResult again = house.Run();
      EXPECT_EQ(again.status, 0) << "run " << run << ": " << again.err;
      EXPECT_EQ(AlbumEntries(house), c.entries) << "run " << run;
      EXPECT_EQ(Tracks(house), c.rows) << "run " << run;
      const Rows lines = house.HostLogSince(logged, "Verify ID3: ");
      if (run == 1) {
        EXPECT_EQ(lines, c.lines);
        EXPECT_NE(again.out.find(c.files + "; playlist files: 0 deleted;"), std::string::npos) << again.out;
      } else if (c.entries.size() == 2) {
        EXPECT_EQ(lines, Rows{}) << "the second run has nothing to rename";
      }
    }
  }
}

TEST(MaintenanceTagCheck, EveryAlbumAndTrackARunRemovesIsNamed) {
  MaintenanceHouse house;
  house.Write(std::string(kAlbum) + "/The Koumcands - Broken.mp3", MusicFile("Broken", "The Koumcands", "Stone", 1));
  house.Write(std::string(kAlbum) + "/The Koumcands - Dust.mp3", MusicFile("Dust", "The Koumcands", "Stone", 2));
  house.Write("Music/Nova/Gold/Nova - Sunrise.mp3", MusicFile("Sunrise", "Nova", "Gold", 1));
  Settings(house);
  ASSERT_EQ(house.Run().status, 0);
  ASSERT_EQ(house.Column("SELECT COUNT(*) FROM Tracks"), Rows{"3"});
  ASSERT_TRUE(fs::exists(house.Home() / "Lists/Nova.pla"));

  fs::remove(house.Home() / kAlbum / "The Koumcands - Dust.mp3");
  fs::remove_all(house.Home() / "Music/Nova");
  const std::size_t logged = house.HostLog().size();
  const ProgramResult run = house.Run();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(house.HostLogSince(logged, "\tRemoved "),
            (Rows{"kvoMusic\tRemoved the track \"Sunrise\" of Nova, album \"Gold\" (~/Music/Nova/Gold/Nova - "
                  "Sunrise.mp3)",
                  "kvoMusic\tRemoved the track \"Dust\" of The Koumcands, album \"Stone\" (~/" + std::string(kAlbum) +
                      "/The Koumcands - Dust.mp3)",
                  "kvoMusic\tRemoved the album \"Gold\" of Nova"}));
  // The generated playlist of the artist who is gone goes too, named, and counted apart from music files.
  EXPECT_FALSE(fs::exists(house.Home() / "Lists/Nova.pla"));
  EXPECT_EQ(house.HostLogSince(logged, "Nova.pla"),
            Rows{"kvoMusic\tPlaylist Nova.pla deleted because it is no longer generated"});
  EXPECT_EQ(house.HostLogSince(logged, "Summary: "),
            Rows{"kvoMusic\tSummary: albums: 0 added, 1 removed, 0 renamed; tracks: 0 added, 2 removed, 0 renamed; "
                 "music files: 0 copied, 0 renamed, 0 deleted; playlist files: 1 deleted; tags: 0 written"});
}

// A database of the previous program: no record of the files, and each row
// naming its file as "Artist - Take Title.mp3", which the files are renamed
// to, so that the tag check gives every file its tag's name again.
void TakeNames(const MaintenanceHouse& house, const fs::path& music) {
  db::Database db = house.OpenDatabase();
  db.ExecuteCommand("DROP TABLE TrackFiles");
  db.ExecuteCommand(
      "UPDATE Tracks SET TimesPlayed = ID * 10, Title = 'Take ' || Title, SoundFile = "
      "replace(SoundFile, ' - ', ' - Take ')");
  for (const auto& entry : fs::recursive_directory_iterator(music)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.find(" - Take ") != std::string::npos) continue;
    fs::rename(entry.path(), entry.path().parent_path() / ReplaceAll(name, " - ", " - Take "));
  }
}

// Each track as "TimesPlayed|file name" of the rows whose history is ID * 10, in ID order.
Rows HistoryKept(const MaintenanceHouse& house) {
  Rows rows = house.Column("SELECT TimesPlayed || '|' || SoundFile FROM Tracks WHERE TimesPlayed = ID * 10 ORDER BY ID");
  for (std::string& row : rows) row = ReplaceAll(row, house.Home().string() + "/", "");
  return rows;
}

// The tag check's renames reach the database with the phase's commits; a run
// that ended before one (killed) leaves renamed files its database does not
// know. The next run gives them their names back and renames them again:
// every song keeps its row and history, the files having no record.
TEST(MaintenanceTagCheck, RenamesARunLeftUncommittedAreMadeAgainByTheNext) {
  MaintenanceHouse house;
  house.Write(std::string(kAlbum) + "/The Koumcands - Broken.mp3", MusicFile("Broken", "The Koumcands", "Stone", 1));
  house.Write(std::string(kAlbum) + "/The Koumcands - Dust.mp3", MusicFile("Dust", "The Koumcands", "Stone", 2, 5000));
  Settings(house);
  ASSERT_EQ(house.Run().status, 0);
  const fs::path album = house.Home() / kAlbum;
  TakeNames(house, house.Home() / "Music");
  // The run that was killed: it renamed Broken's file, journaled, and ended.
  {
    maintenance::AutomationHost host(house.Home());
    maintenance::ProgressDisplay display(nullptr, false);
    maintenance::AbortFlag abort;
    maintenance::Logger log(&host, display, abort);
    maintenance::RenameJournal journal(log, maintenance::TrailerJournalPath(house.Home()));
    const fs::path from = album / "The Koumcands - Take Broken.mp3";
    const fs::path to = album / "The Koumcands - Broken.mp3";
    struct stat file {};
    ASSERT_EQ(::stat(from.c_str(), &file), 0);
    ASSERT_TRUE(journal.Add({from.string(), to.string(), file.st_dev, file.st_ino}));
    fs::rename(from, to);
  }
  const std::size_t logged = house.HostLog().size();
  const ProgramResult next = house.Run();
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(house.HostLogSince(logged, "Verify ID3: "),
            (Rows{"kvoMusic\tVerify ID3: a run that ended before its database kept them left 1 music files renamed; "
                  "they have their names back, and this run renames them again",
                  "kvoMusic\tVerify ID3: renamed ~/" + std::string(kAlbum) +
                      "/The Koumcands - Take Broken.mp3 to The Koumcands - Broken.mp3",
                  "kvoMusic\tVerify ID3: renamed ~/" + std::string(kAlbum) +
                      "/The Koumcands - Take Dust.mp3 to The Koumcands - Dust.mp3"}));
  EXPECT_EQ(HistoryKept(house), (Rows{"10|" + std::string(kAlbum) + "/The Koumcands - Broken.mp3",
                                      "20|" + std::string(kAlbum) + "/The Koumcands - Dust.mp3"}));
  EXPECT_FALSE(fs::exists(maintenance::TrailerJournalPath(house.Home())));
}

// Killed at any moment while its tag check renames a thousand files, a run
// leaves a library the next run brings back whole: each song's row and history.
TEST(MaintenanceTagCheck, ARunKilledWhileRenamingLosesNoHistory) {
  MaintenanceHouse house;
  constexpr int kFiles = 1000;
  for (int n = 0; n < kFiles; ++n) {
    const std::string album = "Album " + std::to_string(n / 10);
    const std::string title = "Song " + std::to_string(n);
    house.Write("Music/Ann/" + album + "/Ann - " + title + ".mp3", MusicFile(title, "Ann", album, n % 10 + 1));
  }
  Settings(house);
  ASSERT_EQ(house.Run().status, 0);
  TakeNames(house, house.Home() / "Music");
  const fs::path first = house.Home() / "Music/Ann/Album 0/Ann - Song 0.mp3";
  {
    test::Process renaming(test::ManagementProgram(), {"--home", house.Home().string()});
    // Killed once it renames files.
    test::Eventually([&] { return fs::exists(first); }, std::chrono::seconds(60), std::chrono::microseconds(200));
    renaming.Signal(SIGKILL);
    renaming.Wait(std::chrono::seconds(30));
  }
  const ProgramResult again = house.Run();
  EXPECT_EQ(again.status, 0) << again.err;
  const Rows kept = HistoryKept(house);
  EXPECT_EQ(kept.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const std::string& row) { return row.find(" - Take ") != std::string::npos; }), 0);
  EXPECT_EQ(house.Column("SELECT COUNT(*) FROM Tracks"), Rows{std::to_string(kFiles)});
}

}  // namespace
}  // namespace kvo

namespace kvo {
namespace {

// Ctrl-C while the tag check renames files: the next run finds those files
// under the names their tags ask for, and its report keeps what the stopped
// run found of them. Every file renamed, by either run, is in the report.
TEST(MaintenanceTagCheck, TheReportAfterACtrlCKeepsTheFilesTheStoppedRunRenamed) {
  MaintenanceHouse house;
  constexpr int kArtists = 100;
  constexpr int kSongs = 5;
  for (int a = 0; a < kArtists; ++a) {
    const std::string artist = "Artist " + std::to_string(a);
    for (int n = 1; n <= kSongs; ++n) {
      const std::string title = "Song " + std::to_string(n);
      house.Write("Music/" + artist + "/Tide/" + artist + " - " + title + ".mp3", MusicFile(title, artist, "Tide", n));
    }
  }
  Settings(house);
  ASSERT_EQ(house.Run().status, 0);
  TakeNames(house, house.Home() / "Music");
  const fs::path first = house.Home() / "Music/Artist 0/Tide/Artist 0 - Song 1.mp3";
  {
    test::Process stopped(test::ManagementProgram(), {"--home", house.Home().string()}, {.own_process_group = true});
    test::Eventually([&] { return fs::exists(first); }, std::chrono::seconds(60), std::chrono::microseconds(200));
    stopped.SignalGroup(SIGINT);
    ASSERT_EQ(stopped.Wait(std::chrono::seconds(60)), std::optional<int>(130));
    ASSERT_NE(stopped.Stderr().find("in step \"3. Verify ID3\""), std::string::npos) << stopped.Stderr();
  }
  const Rows renamed_before = house.Column("SELECT Track FROM SpinnerID3Differences WHERE Field = 'Song' ORDER BY Track");
  ASSERT_FALSE(renamed_before.empty());
  ASSERT_LT(renamed_before.size(), static_cast<std::size_t>(kArtists * kSongs)) << "the walk was not stopped";
  const ProgramResult next = house.Run();
  EXPECT_EQ(next.status, 0) << next.err;
  Rows every;
  for (int a = 0; a < kArtists; ++a) {
    for (int n = 1; n <= kSongs; ++n) every.push_back("Artist " + std::to_string(a) + "|Take Song " + std::to_string(n));
  }
  std::sort(every.begin(), every.end());
  EXPECT_EQ(house.Column("SELECT Artist || '|' || Track FROM SpinnerID3Differences WHERE Field = 'Song' ORDER BY 1"),
            every);
  // Reported once each: no file's differences twice.
  const Rows counts = house.Column(
      "SELECT COUNT(*) FROM SpinnerID3Differences GROUP BY Artist, Album, Track, Field HAVING COUNT(*) > 1");
  EXPECT_EQ(counts, Rows{});
  // The run after, whole, reports what it finds itself: nothing renamed.
  const ProgramResult after = house.Run();
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(house.Column("SELECT COUNT(*) FROM SpinnerID3Differences WHERE Field = 'Song'"), Rows{"0"});
}

}  // namespace
}  // namespace kvo

namespace kvo {
namespace {

// A run of the program's own steps in a process of its own, stopped as
// `step` begins, as a terminal's Ctrl-C (SIGINT) or a kill -9 (SIGKILL)
// stops the program there. Returns its status as Process::Wait does (130 for
// a run that stopped on Ctrl-C), and the reason it gave in `reason`.
int RunStoppedAt(const MaintenanceHouse& house, maintenance::Step step, int signal, std::string& reason) {
  std::array<int, 2> told{};
  if (::pipe(told.data()) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(told[0]);
    maintenance::AbortFlag::InstallSignalHandler();
    const maintenance::StepTable program = maintenance::RunSteps();
    std::vector<maintenance::StepRow> steps(program.begin(), program.end());
    maintenance::StepRow& stopped = steps[static_cast<std::size_t>(step)];
    stopped.run = [run = stopped.run, signal](maintenance::LibraryForm& form, maintenance::PhaseState& shared) {
      std::raise(signal);
      if (run) run(form, shared);
    };
    maintenance::AutomationHost host(house.Home());
    maintenance::ProgressDisplay display(nullptr, false);
    maintenance::LibraryForm form(host, display, maintenance::SystemLocalClock(), steps);
    const maintenance::RunOutcome outcome = form.Form_Load();
    [[maybe_unused]] const ssize_t written = ::write(told[1], outcome.reason.data(), outcome.reason.size());
    ::_exit(outcome.result == maintenance::RunResult::kAborted ? 130 : 1);
  }
  ::close(told[1]);
  char buffer[4096];
  for (ssize_t got; (got = ::read(told[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, static_cast<std::size_t>(got));
  ::close(told[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A run stopped after its tag check renamed the files (Ctrl-C or kill -9 at
// any step after the check, the report's included) keeps the differences of
// those files for the next run's report, which finds them under their new
// names with nothing to say of them. A run that reaches its end keeps them no
// longer: they are in its report.
TEST(MaintenanceTagCheck, AStopAfterTheTagCheckKeepsItsRenamesForTheNextReport) {
  using maintenance::Step;
  MaintenanceHouse house;
  const Rows artists = {"Ann", "Bob"};
  Rows every;
  for (const std::string& artist : artists) {
    for (int n = 1; n <= 2; ++n) {
      const std::string title = "Song " + std::to_string(n);
      house.Write("Music/" + artist + "/Tide/" + artist + " - " + title + ".mp3", MusicFile(title, artist, "Tide", n));
      every.push_back(artist + "|Take " + title);
    }
  }
  Settings(house);
  house.Settings("Reconcile=1\nReconcileOption=1\nLibraryRoot=" + (house.Home() / "Music").string() + "\nPlayListPath=" +
                 (house.Home() / "Lists").string() + "\nPlayListPath2=" + (house.Home() / "M3u").string() + "\n");
  ASSERT_EQ(house.Run().status, 0);
  const auto renamed = [&] {
    return house.Column("SELECT Artist || '|' || Track FROM SpinnerID3Differences WHERE Field = 'Song' ORDER BY 1");
  };
  for (const Step step : {Step::kRefreshDatabase, Step::kPopulateSpinnerTracks, Step::kCorrelateDownloadTable,
                          Step::kPopulateSpinnerArtist, Step::kRefreshPlaylist, Step::kCreateNewPlaylists,
                          Step::kRefreshAlbumCovers, Step::kOutputReconcileTable}) {
    for (const int signal : {SIGINT, SIGKILL}) {
      const std::string caption(maintenance::RunSteps()[static_cast<std::size_t>(step)].caption);
      SCOPED_TRACE(caption + (signal == SIGINT ? ", Ctrl-C" : ", kill -9"));
      TakeNames(house, house.Home() / "Music");
      std::string reason;
      const int status = RunStoppedAt(house, step, signal, reason);
      if (signal == SIGINT) {
        EXPECT_EQ(status, 130);
        EXPECT_EQ(reason.rfind("aborted by Ctrl-C in step \"" + caption + "\": ", 0), 0u) << reason;
      } else {
        EXPECT_EQ(status, 128 + SIGKILL);
      }
      ASSERT_EQ(renamed(), every) << "the stopped run's tag check renamed every file";
      const ProgramResult next = house.Run();
      EXPECT_EQ(next.status, 0) << next.err;
      EXPECT_EQ(renamed(), every) << "the next run's report names them";
      EXPECT_EQ(house.Column("SELECT COUNT(*) FROM SpinnerID3Differences GROUP BY Artist, Album, Track, Field "
                             "HAVING COUNT(*) > 1"),
                Rows{})
          << "once each";
      EXPECT_EQ(house.Column("SELECT COUNT(*) FROM ID3DifferencesKept"), Rows{"0"}) << "kept no longer";
    }
  }
}

}  // namespace
}  // namespace kvo
