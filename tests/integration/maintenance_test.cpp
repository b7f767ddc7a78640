// kvoMusicManagement as a real process on a temporary host folder with a
// small library of generated music files and a real library database.

#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "maintenance_house.h"
#include "platform/db/database.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/process.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(KVO_BIN_DIR) / "kvoMusicManagement";

using test::ProgramResult;
using test::ReadFile;
using test::RunProgram;
using test::SplitLines;

using test::MusicFile;

class MaintenanceTest : public ::testing::Test {
 protected:
  MaintenanceTest() {
    // Two files named in the library's form, one that the tag verification renames.
    for (int track = 1; track <= 2; ++track) {
      Write("Music/Blue Harbour/Night Tide/Blue Harbour - Song " + std::to_string(track) + ".mp3",
            MusicFile("Song " + std::to_string(track), "Blue Harbour", "Night Tide", track));
    }
    Write("Music/Blue Harbour/Night Tide/03 Song.mp3", MusicFile("Song 3", "Blue Harbour", "Night Tide", 3));
    Write("Lists/Night.pla", "CDJ Playlist V1.1\n252E671073EC0001 -1\n");
    Write("M3u/Night.m3u", "#EXTM3U\n");
  }
  void Write(const std::string& relative, const std::string& text) { test::WriteFile(home_ / relative, text); }

  // Messages of the host log, without the date.
  std::vector<std::string> HostLog() {
    std::vector<std::string> lines;
    for (const auto& line : SplitLines(ReadFile(home_ / "Logs" / "host.log"))) {
      EXPECT_EQ(line.size() > 20 && line[4] == '-' && line[10] == ' ' && line[19] == '\t', true) << line;
      lines.push_back(line.substr(20));
    }
    return lines;
  }

  // Every row of a table, each as its columns joined by "|" (null as "null"), in ID order.
  std::vector<std::string> TableRows(const std::string& table) {
    auto db = db::Database::Open(home_ / "Data" / "kvoMusic" / "kvoMusic.mdb");
    db::Statement query = db.Prepare("SELECT * FROM " + table + " ORDER BY ID");
    std::vector<std::string> rows;
    while (query.Step()) {
      std::string row;
      for (int i = 0; i < query.ColumnCount(); ++i) row += (i ? "|" : "") + (query.IsNull(i) ? "null" : query.GetText(i));
      rows.push_back(row);
    }
    return rows;
  }

  test::MaintenanceHouse house_;
  fs::path home_ = house_.Home();
};

TEST_F(MaintenanceTest, WholeReconcileRun) {
  Write("Config/kvoMusic.ini", "[Corvane]\nVazodo_CDJ_DB=default\nReconcile=1\nReconcileOption=1\nLibraryRoot=" +
                                   (home_ / "Music").string() + "\nPlayListPath=" + (home_ / "Lists").string() +
                                   "\nPlayListPath2=" + (home_ / "M3u").string() + "\n");
  // The host's own line, written before the run, stays first.
  Write("Logs/host.log", "2026-12-13 21:49:20\tkvoMusic\tVersion 1.11.58 Registered with Homeseer\n");
  const fs::path album = home_ / "Music/Blue Harbour/Night Tide";
  const std::string song = ReadFile(album / "Blue Harbour - Song 2.mp3");

  const ProgramResult result = RunProgram(kProgram, {"--home", home_.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("Library Consistency Management    Version 1.11.58"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  > 1. Capture Playlists\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Step: 10. Verify Album Covers\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Current: 1. Output Reconcilliation File\n"), std::string::npos) << result.out;

  const auto log = HostLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "kvoMusic\tVersion 1.11.58 Registered with Homeseer");
  for (const auto& line : log) EXPECT_EQ(line.find(" Line "), std::string::npos) << line;

  // Dated backups of the database and both playlist folders.
  int backups = 0;
  for (const auto& entry : fs::directory_iterator(home_ / "Data" / "kvoMusic")) {
    if (entry.path().filename().string().starts_with("kvoMusic.mdb_Copy Dated_")) ++backups;
  }
  for (const auto& entry : fs::directory_iterator(home_)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Lists_Copy Dated_")) {
      ++backups;
      EXPECT_EQ(ReadFile(entry.path() / "Night.pla"), "CDJ Playlist V1.1\n252E671073EC0001 -1\n");
    }
    if (name.starts_with("M3u_Copy Dated_")) ++backups;
  }
  EXPECT_EQ(backups, 3);

  // The library: the file named after its tag, one own album, three numbered tracks.
  EXPECT_TRUE(ReadFile(album / "Blue Harbour - Song 2.mp3") == song) << "a file that agrees with its tag is untouched";
  EXPECT_TRUE(fs::exists(album / "Blue Harbour - Song 3.mp3"));
  EXPECT_FALSE(fs::exists(album / "03 Song.mp3"));
  const auto tracks = [&] {
    auto db = db::Database::Open(home_ / "Data" / "kvoMusic" / "kvoMusic.mdb");
    db::Statement query = db.Prepare(
        "SELECT Albums.CDJID || ' ' || Albums.Title || ' ' || Albums.Tracks || ': ' || Tracks.Track || ' ' || "
        "Tracks.Title FROM Tracks JOIN Albums ON Albums.CDJID = Tracks.CDJID ORDER BY Tracks.Track");
    std::vector<std::string> rows;
    while (query.Step()) rows.push_back(query.GetText(0));
    return rows;
  };
  EXPECT_EQ(tracks(), (std::vector<std::string>{"252E671073EC0001 Night Tide 3: 1 Song 1",
                                                "252E671073EC0001 Night Tide 3: 2 Song 2",
                                                "252E671073EC0001 Night Tide 3: 3 Song 3"}));
  // The report lists the one difference the run found.
  const std::string report = ReadFile(home_ / "Data" / "kvoMusic" / "kvoMusicReconcile.csv");
  EXPECT_EQ(report.rfind("1,", 0), 0u) << report;
  EXPECT_TRUE(report.ends_with(",Blue Harbour,Night Tide,03 Song,Song,Song 3,03 Song,\n")) << report;

  // Again, with one file gone: its track goes and the album is numbered anew.
  fs::remove(album / "Blue Harbour - Song 2.mp3");
  const ProgramResult again = RunProgram(kProgram, {"--home", home_.string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(tracks(), (std::vector<std::string>{"252E671073EC0001 Night Tide 2: 1 Song 1",
                                                "252E671073EC0001 Night Tide 2: 2 Song 3"}));
  const std::string second = ReadFile(home_ / "Data" / "kvoMusic" / "kvoMusicReconcile.csv");
  EXPECT_EQ(second.find(",Song,"), std::string::npos) << "every title agrees now: " << second;
}

TEST_F(MaintenanceTest, ARerunOverUnchangedFilesChangesNoRowHoweverItIsStarted) {
  // Files written within one tick of the file system's clock share their
  // modification time; their names sort otherwise than their tags number them.
  const fs::path album = home_ / "Library/Blue Harbour/Night Tide";
  const char* titles[] = {"Low Water", "Lanterns", "Harbour Lights"};
  for (int track = 1; track <= 3; ++track) {
    const fs::path file = album / ("Blue Harbour - " + std::string(titles[track - 1]) + ".mp3");
    test::WriteFile(file, MusicFile(titles[track - 1], "Blue Harbour", "Night Tide", track));
    struct utimbuf times {};
    times.actime = times.modtime = 1700000000;
    ::utime(file.c_str(), &times);
  }
  const std::string settings = "[Corvane]\nVazodo_CDJ_DB=default\nReconcile=1\nLibraryRoot=" +
                               (home_ / "Library").string() + "\nPlayListPath=" + (home_ / "Lists").string() +
                               "\nPlayListPath2=" + (home_ / "M3u").string() + "\n";
  Write("Config/kvoMusic.ini", settings);
  ASSERT_EQ(RunProgram(kProgram, {"--home", home_.string()}).status, 0);
  const auto numbers = [&] {
    auto db = db::Database::Open(home_ / "Data" / "kvoMusic" / "kvoMusic.mdb");
    db::Statement query = db.Prepare("SELECT Track || '=' || Title FROM Tracks ORDER BY Track");
    std::vector<std::string> rows;
    while (query.Step()) rows.push_back(query.GetText(0));
    return rows;
  };
  EXPECT_EQ(numbers(), (std::vector<std::string>{"1=Low Water", "2=Lanterns", "3=Harbour Lights"}));
  const std::vector<std::string> tracks = TableRows("Tracks");
  const std::vector<std::string> albums = TableRows("Albums");

  // Run from the program's folder as a direct run, and with the settings the
  // setup window saves before it starts the program (its tag check unticked).
  for (const char* tag_check : {"", "ID3Reconcile=0\n"}) {
    Write("Config/kvoMusic.ini", settings + tag_check);
    ASSERT_EQ(RunProgram(kProgram, {"--home", home_.string()}).status, 0) << tag_check;
    EXPECT_EQ(TableRows("Tracks"), tracks) << tag_check;
    EXPECT_EQ(TableRows("Albums"), albums) << tag_check;
  }
}

TEST_F(MaintenanceTest, AMovedLibraryKeepsOneRowPerFileAndItsPlaylistsFollow) {
  const auto settings = [&](const fs::path& library) {
    Write("Config/kvoMusic.ini", "[Corvane]\nVazodo_CDJ_DB=default\nReconcile=1\nLibraryRoot=" + library.string() +
                                     "\nPlayListPath=" + (home_ / "Lists").string() +
                                     "\nPlayListPath2=" + (home_ / "M3u").string() + "\n");
  };
  settings(home_ / "Music");
  ASSERT_EQ(RunProgram(kProgram, {"--home", home_.string()}).status, 0);
  const auto sound_files = [&] {
    auto db = db::Database::Open(home_ / "Data" / "kvoMusic" / "kvoMusic.mdb");
    db::Statement query = db.Prepare("SELECT ID || ' ' || Track || ' ' || SoundFile FROM Tracks ORDER BY ID");
    std::vector<std::string> rows;
    while (query.Step()) rows.push_back(query.GetText(0));
    return rows;
  };
  const std::vector<std::string> before = sound_files();
  ASSERT_EQ(before.size(), 3u);
  // A playlist of the player that names the files by path (as the .m3u conversion writes them).
  const std::string old_song = (home_ / "Music/Blue Harbour/Night Tide/Blue Harbour - Song 1.mp3").string();
  Write("M3u/Night.m3u", "#EXTM3U\n#EXTINF:360,Blue Harbour - Song 1\n" + old_song + "\n#EXTINF:360,Gone\n/gone.mp3\n");

  fs::rename(home_ / "Music", home_ / "Disk");
  settings(home_ / "Disk");
  for (int run = 1; run <= 2; ++run) {
    const ProgramResult moved_run = RunProgram(kProgram, {"--home", home_.string()});
    EXPECT_EQ(moved_run.status, 0) << moved_run.err;
    std::vector<std::string> moved = before;
    for (std::string& row : moved) row.replace(row.find("/Music/"), 7, "/Disk/");
    EXPECT_EQ(sound_files(), moved) << "run " << run;
    EXPECT_EQ(ReadFile(home_ / "M3u/Night.m3u"),
              "#EXTM3U\n#EXTINF:360,Blue Harbour - Song 1\n" + (home_ / "Disk/Blue Harbour/Night Tide/Blue Harbour - Song 1.mp3").string() +
                  "\n#EXTINF:360,Gone\n/gone.mp3\n")
        << "run " << run;
  }
}

TEST_F(MaintenanceTest, ATitleTheTagCannotHoldKeepsItsFileName) {
  // A file whose tag has no title yet: the library takes the title from the name.
  const fs::path album = home_ / "Library/Omega/Greek";
  const fs::path file = album / "Omega - Ωmega €.mp3";
  test::WriteFile(file, MusicFile("", "Omega", "Greek", 1));
  const std::string settings = "[Corvane]\nVazodo_CDJ_DB=default\nLibraryRoot=" + (home_ / "Library").string() +
                               "\nPlayListPath=" + (home_ / "Lists").string() + "\nPlayListPath2=" +
                               (home_ / "M3u").string() + "\n";
  for (const char* mode : {"Reconcile=1\n", "ID3Write=1\n", "Reconcile=1\n"}) {
    Write("Config/kvoMusic.ini", settings + mode);
    ASSERT_EQ(RunProgram(kProgram, {"--home", home_.string()}).status, 0) << mode;
  }
  // ID3Write wrote "?" for the omega (Windows-1252 has none); the reconcile
  // compares the title as the tag holds it and leaves the name alone.
  const std::string bytes = ReadFile(file);
  ASSERT_GT(bytes.size(), 128u) << "the file keeps its name";
  EXPECT_EQ(bytes.substr(bytes.size() - 125, 8), std::string("?mega \x80\0", 8));
  EXPECT_EQ(TableRows("Tracks").size(), 1u);
  auto db = db::Database::Open(home_ / "Data" / "kvoMusic" / "kvoMusic.mdb");
  EXPECT_EQ(db.ExecuteScalar("SELECT Title || '|' || SoundFile FROM Tracks")->AsText(), "Ωmega €|" + file.string());
  EXPECT_FALSE(db.ExecuteScalar("SELECT ID FROM SpinnerID3Differences WHERE Field = 'Song'").has_value());
}

TEST_F(MaintenanceTest, CtrlCStopsAnImportBetweenFilesWithTheFilesBeforeItWhole) {
  // Enough files that the import is still at work when the first ones are in the library.
  constexpr int kFiles = 3000;
  for (int n = 0; n < kFiles; ++n) {
    const std::string album = "Album " + std::to_string(n / 10);
    const std::string title = "Song " + std::to_string(n);
    Write("Intake/Ann/" + album + "/" + title + ".mp3", MusicFile(title, "Ann", album, n % 10 + 1));
  }
  fs::create_directories(home_ / "Library");
  Write("Config/kvoMusic.ini", "[Corvane]\nVazodo_CDJ_DB=default\nAddFiles=1\nFromFilesPath=" +
                                   (home_ / "Intake").string() + "\nLibraryRoot=" + (home_ / "Library").string() +
                                   "\nAlbumCoverFolder=" + (home_ / "Covers").string() + "\n");
  const fs::path first = home_ / "Library/Ann/Album 0/Song 0.mp3";
  const auto library_files = [&] {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home_ / "Library")) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto sound_files = [&] {
    auto db = db::Database::Open(home_ / "Data" / "kvoMusic" / "kvoMusic.mdb");
    EXPECT_EQ(db.ExecuteScalar("PRAGMA integrity_check")->AsText(), "ok");
    db::Statement query = db.Prepare("SELECT SoundFile FROM Tracks ORDER BY SoundFile");
    std::vector<std::string> rows;
    while (query.Step()) rows.push_back(query.GetText(0));
    std::sort(rows.begin(), rows.end());
    return rows;
  };

  test::ProcessOptions options;
  options.capture_stdout = false;
  test::Process import(kProgram, {"--home", home_.string()}, options);
  ASSERT_TRUE(test::Eventually([&] { return fs::exists(first); }, std::chrono::seconds(60), std::chrono::milliseconds(2)));
  import.Signal(SIGINT);
  EXPECT_EQ(import.Wait(std::chrono::seconds(60)), 130) << "the exit status of a stopped run";

  // Stopped between two files: every file copied has its rows, and no more.
  const std::vector<std::string> copied = library_files();
  // The reason says where the run stopped and what it kept.
  EXPECT_EQ(import.Stderr().rfind("kvoMusicManagement: aborted by Ctrl-C in step \"1. Add files to Library\": what "
                                  "the run did before was kept (albums: ",
                                  0),
            0u)
      << import.Stderr();
  EXPECT_NE(import.Stderr().find("; music files: " + std::to_string(copied.size()) + " copied, "), std::string::npos)
      << import.Stderr();
  EXPECT_NE(import.Stderr().find("), the rest was not done\n"), std::string::npos) << import.Stderr();
  EXPECT_GT(copied.size(), 0u);
  EXPECT_LT(copied.size(), static_cast<std::size_t>(kFiles)) << "the import went on after Ctrl-C";
  EXPECT_EQ(sound_files(), copied);

  // The next run imports the rest.
  const ProgramResult rest = RunProgram(kProgram, {"--home", home_.string()});
  EXPECT_EQ(rest.status, 0) << rest.err;
  EXPECT_EQ(library_files().size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(sound_files(), library_files());
}

TEST_F(MaintenanceTest, StartedFromTheHostsProgramFolderWithoutHome) {
  // The plug-in is not enabled: one log line in this host folder, no run.
  Write("Config/settings.ini", "[Plugins]\nkvoMusic=0\n");
  Write("Config/kvoMusic.ini", "[Corvane]\nVazodo_CDJ_DB=default\nReconcile=1\n");
  fs::create_directories(home_ / "bin" / "kvoMusic");
  fs::create_symlink(kProgram, home_ / "bin" / "kvoMusic" / "kvoMusicManagement");
  const ProgramResult result = RunProgram(home_ / "bin" / "kvoMusic" / "kvoMusicManagement", {});
  EXPECT_EQ(result.status, 1);
  // Where to enable it is said on stderr; the host log keeps the line as the host knows it.
  EXPECT_EQ(result.err,
            "kvoMusicManagement: kvoMusic must be enabled to perform management activities: set kvoMusic=1 in "
            "section [Plugins] of the host folder's Config/settings.ini\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(HostLog(), std::vector<std::string>{"kvoMusic\tkvoMusic must be enabled to perform management activities"});
}

TEST_F(MaintenanceTest, BadStarts) {
  const ProgramResult missing = RunProgram(kProgram, {"--home", (home_ / "absent").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(SplitLines(missing.err).size(), 1u) << missing.err;
  EXPECT_NE(missing.err.find("host folder not found"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(home_ / "absent"));

  const ProgramResult usage = RunProgram(kProgram, {"--homes"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(SplitLines(usage.err).size(), 1u);

  // A database that cannot be opened: the run stops with the reason.
  Write("Config/kvoMusic.ini", "[Corvane]\nVazodo_CDJ_DB=" + (home_ / "none.mdb").string() + "\nReconcile=1\n");
  const ProgramResult stopped = RunProgram(kProgram, {"--home", home_.string()});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(SplitLines(stopped.err).size(), 1u) << stopped.err;
  const auto log = HostLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("kvoMusic\tthe library database " + (home_ / "none.mdb").string() + " is missing", 0), 0u)
      << log[0];
}

}  // namespace
}  // namespace kvo
