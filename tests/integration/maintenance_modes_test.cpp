// The maintenance program's modes on what a house holds when something is
// odd: rows another program wrote, folders that lead back into themselves,
// files too short to be music.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "maintenance/id3/id3_tag.h"
#include "maintenance/id3/trailer_batch.h"
#include "maintenance/run/automation_host.h"
#include "maintenance/window/abort_flag.h"
#include "maintenance/window/logger.h"
#include "maintenance/window/progress_display.h"
#include "maintenance_house.h"
#include "support/eventually.h"
#include "support/files.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;
using test::MaintenanceHouse;
using test::ReadFile;

TEST(MaintenanceModes, AlbumPickerReadsNullTrackNumbersAndMinutesAsZero) {
  MaintenanceHouse house;
  fs::create_directories(house.Home() / "html" / "kvoMusic");
  house.Settings("AlbumPicker=1\nPickerMinimum=1\n");
  {
    auto db = house.OpenDatabase();
    // Another player's album, as its own program stores it: numbers left null.
    db.ExecuteCommand("INSERT INTO Albums (CDJID, Title, Artist, Player, Tracks) VALUES ('J1', 'Tide', 'Ann', 2, 2)");
    db.ExecuteCommand(
        "INSERT INTO Tracks (CDJID, Track, Title, Minutes, Seconds) VALUES ('J1', NULL, 'First', 3, 5), "
        "('J1', 2, 'Second', NULL, NULL)");
  }
  const test::ProgramResult run = house.Run();
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string page = ReadFile(house.Home() / "html/kvoMusic/AlbumPicker/Ann-Tide.asp");
  EXPECT_NE(page.find("<li>0)First</td><td width='54'> 3:05</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("<li>2)Second</td><td width='54'> 0:"), std::string::npos) << page;
  EXPECT_TRUE(fs::exists(house.Home() / "html/kvoMusic/AlbumPicker/AlbumPicker1.asp"));
}

// The file behind a name as it stands: its inode, its modification time and,
// where asked for, its change time (a write changes it, as a new link does).
struct FileStamp {
  ino_t inode = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

std::map<std::string, FileStamp> Stamps(const fs::path& folder, bool with_change_time) {
  std::map<std::string, FileStamp> stamps;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    stamps[entry.path().filename().string()] = {info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                                                with_change_time ? info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec : 0};
  }
  return stamps;
}

// A rebuild of an unchanged library leaves every page and cover as it is (a
// page may be linked anew, a cover is not touched); a changed album gets its
// page and its cover written again, and only those.
TEST(MaintenanceModes, AlbumPickerRebuildWritesOnlyWhatChanged) {
  MaintenanceHouse house;
  fs::create_directories(house.Home() / "html" / "kvoMusic" / "albumcovers");
  house.Write("Covers/Ann - Tide.jpg", "tide cover");
  house.Write("Covers/Bob - Sky.jpg", "sky cover");
  house.Settings("AlbumPicker=1\nPickerMinimum=1\nAlbumCoverFolder=" + (house.Home() / "Covers").string() + "\n");
  {
    auto db = house.OpenDatabase();
    db.ExecuteCommand(
        "INSERT INTO Albums (CDJID, Title, Artist, Player, Tracks, Minutes, Seconds, ImageFile) VALUES "
        "('A1', 'Tide', 'Ann', 1001, 1, 3, 5, 'Ann - Tide.jpg'), ('B1', 'Sky', 'Bob', 1001, 1, 2, 0, 'Bob - Sky.jpg')");
    db.ExecuteCommand(
        "INSERT INTO Tracks (CDJID, Track, Title, Minutes, Seconds) VALUES ('A1', 1, 'Low Water', 3, 5), "
        "('B1', 1, 'Blue', 2, 0)");
  }
  const fs::path pages = house.Home() / "html/kvoMusic/AlbumPicker";
  const fs::path covers = house.Home() / "html/kvoMusic/albumcovers";
  ASSERT_EQ(house.Run().status, 0);
  const auto pages_built = Stamps(pages, false);
  const auto covers_built = Stamps(covers, true);
  ASSERT_EQ(pages_built.size(), 4u) << "two albums, a listing page and the index";
  ASSERT_EQ(covers_built.size(), 2u);

  ASSERT_EQ(house.Run().status, 0);
  EXPECT_EQ(Stamps(pages, false), pages_built) << "a page of the unchanged library was written again";
  EXPECT_EQ(Stamps(covers, true), covers_built) << "a cover of the unchanged library was published again";

  house.OpenDatabase().ExecuteCommand("UPDATE Tracks SET Title = 'Grey' WHERE CDJID = 'B1'");
  house.Write("Covers/Ann - Tide.jpg", "a new tide cover");
  ASSERT_EQ(house.Run().status, 0);
  auto pages_now = Stamps(pages, false);
  auto covers_now = Stamps(covers, true);
  EXPECT_NE(pages_now["Bob-Sky.asp"], pages_built.at("Bob-Sky.asp"));
  EXPECT_NE(ReadFile(pages / "Bob-Sky.asp").find("Grey"), std::string::npos);
  EXPECT_NE(covers_now["Ann-Tide.jpg"], covers_built.at("Ann-Tide.jpg"));
  EXPECT_EQ(ReadFile(covers / "Ann-Tide.jpg"), "a new tide cover");
  pages_now.erase("Bob-Sky.asp");
  covers_now.erase("Ann-Tide.jpg");
  for (const auto& [name, stamp] : pages_now) EXPECT_EQ(stamp, pages_built.at(name)) << name;
  for (const auto& [name, stamp] : covers_now) EXPECT_EQ(stamp, covers_built.at(name)) << name;
}

// An intake of one album whose folder holds links back into the intake.
TEST(MaintenanceModes, AddFilesVisitsEachFolderOnce) {
  MaintenanceHouse house;
  house.Write("Intake/Ann/Tide/Ann - Low Water.mp3", test::MusicFile("Low Water", "Ann", "Tide", 1));
  fs::create_directory_symlink("..", house.Home() / "Intake/Ann/Tide/up");
  fs::create_directory_symlink(".", house.Home() / "Intake/Ann/Tide/here");
  fs::create_directory_symlink(house.Home() / "Intake", house.Home() / "Intake/Ann/intake");
  fs::create_directories(house.Home() / "Library");
  house.Settings("AddFiles=1\nFromFilesPath=" + (house.Home() / "Intake").string() +
                 "\nLibraryRoot=" + (house.Home() / "Library").string() + "\n");
  const test::ProgramResult run = house.Run({}, std::chrono::seconds(60));
  ASSERT_NE(run.status, -1) << "the import did not end";
  EXPECT_EQ(house.Column("SELECT SoundFile FROM Tracks"),
            std::vector<std::string>{(house.Home() / "Library/Ann/Tide/Low Water.mp3").string()});
  std::vector<std::string> skipped;
  for (const std::string& line : house.HostLog()) {
    if (line.find("AddFiles skipped the folder") != std::string::npos) skipped.push_back(line);
  }
  EXPECT_EQ(skipped.size(), 3u) << ::testing::PrintToString(house.HostLog());
}

TEST(MaintenanceModes, AddFilesShowsEachFileWithItsPlaceInTheImport) {
  MaintenanceHouse house;
  for (const char* title : {"One", "Two", "Three"}) {
    house.Write(std::string("Intake/Ann/Tide/Ann - ") + title + ".mp3", test::MusicFile(title, "Ann", "Tide", 0));
  }
  fs::create_directories(house.Home() / "Library");
  house.Settings("AddFiles=1\nFromFilesPath=" + (house.Home() / "Intake").string() +
                 "\nLibraryRoot=" + (house.Home() / "Library").string() + "\n");
  const test::ProgramResult run = house.Run();
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string folder = (house.Home() / "Intake/Ann/Tide/").string();
  EXPECT_NE(run.out.find("Current: Add to Library: " + folder + "Ann - One.mp3 (1 of 3)\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Current: Add to Library: " + folder + "Ann - Two.mp3 (3 of 3)\n"), std::string::npos)
      << run.out;
}

TEST(MaintenanceModes, AddFilesRefusesFilesTooShortForMusic) {
  MaintenanceHouse house;
  const std::string whole = test::MusicFile("Low Water", "Ann", "Tide", 1);
  house.Write("Intake/Ann/Tide/Ann - Low Water.mp3", whole);
  house.Write("Intake/Ann/Tide/Ann - Empty.mp3", "");
  house.Write("Intake/Ann/Tide/Ann - Tag Only.mp3", whole.substr(whole.size() - 128));
  house.Write("Intake/Ann/Tide/Ann - Cut.mp3", whole.substr(0, 100));
  fs::create_directories(house.Home() / "Library");
  house.Settings("AddFiles=1\nFromFilesPath=" + (house.Home() / "Intake").string() +
                 "\nLibraryRoot=" + (house.Home() / "Library").string() + "\n");
  house.Run();
  EXPECT_EQ(house.Column("SELECT Title FROM Tracks"), std::vector<std::string>{"Low Water"});
  EXPECT_EQ(house.Column("SELECT Tracks FROM Albums"), std::vector<std::string>{"1"});
  std::vector<std::string> refused;
  for (const std::string& line : house.HostLog()) {
    if (line.find("are too few for a music file") != std::string::npos) refused.push_back(line);
  }
  EXPECT_EQ(refused.size(), 3u) << ::testing::PrintToString(house.HostLog());
  EXPECT_FALSE(fs::exists(house.Home() / "Library/Ann/Tide/Cut.mp3"));
}

// A reconcile that cannot read every folder deletes nothing; the album counts
// it wrote meanwhile count the tracks the albums keep.
TEST(MaintenanceModes, ReconcileWithoutItsSweepLeavesAlbumCountsThatCountTheTracksKept) {
  MaintenanceHouse house;
  for (const char* title : {"One", "Two", "Three"}) {
    house.Write(std::string("Music/Ann/Tide/Ann - ") + title + ".mp3", test::MusicFile(title, "Ann", "Tide", 0));
  }
  house.Write("Music/Bob/Sky/Bob - Blue.mp3", test::MusicFile("Blue", "Bob", "Sky", 1));
  fs::create_directories(house.Home() / "Pla");
  fs::create_directories(house.Home() / "M3u");
  house.Settings("Reconcile=1\nLibraryRoot=" + (house.Home() / "Music").string() + "\nPlayListPath=" +
                 (house.Home() / "Pla").string() + "\nPlayListPath2=" + (house.Home() / "M3u").string() + "\n");
  const test::ProgramResult first = house.Run();
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string counts = "SELECT Title || ' ' || Tracks FROM Albums ORDER BY Title";
  ASSERT_EQ(house.Column(counts), (std::vector<std::string>{"Sky 1", "Tide 3"}));

  // One file of Tide gone, one new; Bob's folder cannot be read.
  fs::remove(house.Home() / "Music/Ann/Tide/Ann - Two.mp3");
  house.Write("Music/Ann/Tide/Ann - Four.mp3", test::MusicFile("Four", "Ann", "Tide", 0));
  fs::permissions(house.Home() / "Music/Bob", fs::perms::none);
  const test::ProgramResult unread = house.RunHeldToPermissions();
  fs::permissions(house.Home() / "Music/Bob", fs::perms::owner_all);
  EXPECT_EQ(unread.status, 3) << unread.err;
  EXPECT_NE(unread.err.find("cannot read the folder " + (house.Home() / "Music/Bob").string() + ": Permission denied"),
            std::string::npos)
      << unread.err;
  EXPECT_EQ(house.Column("SELECT Title FROM Tracks WHERE CDJID = (SELECT CDJID FROM Albums WHERE Title = 'Tide') "
                         "ORDER BY Title"),
            (std::vector<std::string>{"Four", "One", "Three", "Two"}));
  EXPECT_EQ(house.Column(counts), (std::vector<std::string>{"Sky 1", "Tide 4"}));

  // Every folder read again: the sweep runs and the count is the files'.
  const test::ProgramResult again = house.Run();
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(house.Column(counts), (std::vector<std::string>{"Sky 1", "Tide 3"}));
}

std::string Trailer(const fs::path& file) {
  const std::string bytes = ReadFile(file);
  return bytes.substr(bytes.size() - 128);
}

void SetTrailer(const fs::path& file, const std::string& trailer) {
  std::string bytes = ReadFile(file);
  bytes.replace(bytes.size() - 128, 128, trailer);
  test::WriteFile(file, bytes);
}

// Gives the file (a link followed) the modification time, in nanoseconds since the epoch.
void SetModified(const fs::path& file, std::int64_t modified_ns) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {modified_ns / 1000000000, modified_ns % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// A run killed while it rewrote tags: the next run, whatever its mode,
// first finishes the rewrites its journal holds, so that no tag stays torn;
// but only in the library's files, reached without a link, that are still
// the files journaled, as they were then.
TEST(MaintenanceModes, TagsARunLeftHalfWrittenAreFinishedByTheNext) {
  MaintenanceHouse house;
  struct File {
    fs::path path;
    std::string old_trailer, new_trailer;
    maintenance::FileTrailer read;  // as the killed run read it
  };
  std::vector<File> files;
  const auto add = [&](const fs::path& path, const std::string& bytes, const std::string& new_trailer) {
    if (!fs::exists(fs::symlink_status(path))) test::WriteFile(path, bytes);
    files.push_back({path, bytes.substr(bytes.size() - 128), new_trailer, maintenance::ReadFileTrailer(path)});
  };
  const fs::path album = house.Home() / "Music/Ann/Tide";
  for (const char* title : {"One", "Two", "Three", "Four"}) {
    add(album / (std::string("Ann - ") + title + ".mp3"), test::MusicFile(title, "Ann", "Tide", 0),
        test::MusicFile(std::string(title) + " (new)", "Ann", "Tide", 7).substr(4096));
  }
  // A text file outside the library, and a file outside it reached through a link inside it.
  const std::string text(300, 'x');
  add(house.Home() / "notes.txt", text, std::string(128, 'N'));
  const std::string outside = test::MusicFile("Far", "Bob", "Away", 1);
  test::WriteFile(house.Home() / "far.mp3", outside);
  fs::create_symlink(house.Home() / "far.mp3", album / "Ann - Far.mp3");
  add(album / "Ann - Far.mp3", outside, test::MusicFile("Far (new)", "Bob", "Away", 1).substr(4096));
  // Two songs of the library that will be gone from their places: one deleted, one moved.
  for (const char* title : {"Five", "Six"}) {
    add(album / (std::string("Ann - ") + title + ".mp3"), test::MusicFile(title, "Ann", "Tide", 0),
        test::MusicFile(std::string(title) + " (new)", "Ann", "Tide", 7).substr(4096));
  }
  house.Settings("LibraryRoot=" + (house.Home() / "Music").string() + "\n");

  // The killed run: its batch journaled and written, never synced; the
  // process ends there, as a killed one does.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    maintenance::AutomationHost host(house.Home());
    maintenance::ProgressDisplay display(nullptr, false);
    maintenance::AbortFlag abort;
    maintenance::Logger log(&host, display, abort);
    maintenance::TrailerBatch batch(log, maintenance::TrailerJournalPath(house.Home()));
    for (const File& file : files) {
      batch.Add({file.path.string(), file.read.size, {file.read.device, file.read.inode, file.read.modified_ns}, file.old_trailer, file.new_trailer});
    }
    batch.Flush();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(fs::exists(maintenance::TrailerJournalPath(house.Home())));
  // What the disk holds as a computer that lost its power left it: the
  // bytes below, the files' times as journaled.
  const auto as_journaled = [&](const File& file, const std::string& trailer) {
    SetTrailer(file.path, trailer);
    SetModified(file.path, file.read.modified_ns);
  };
  // Two did not reach the disk whole: half of its new tag, half of its old.
  as_journaled(files[1], files[1].new_trailer.substr(0, 64) + files[1].old_trailer.substr(64));
  // Three was changed by another program since: a byte of neither tag.
  std::string changed = files[2].old_trailer;
  changed[40] = 'X';
  as_journaled(files[2], changed);
  // Four is another song now, of the same size and with the old tag bytes.
  std::string other = test::MusicFile("Four", "Ann", "Tide", 0);
  other[100] = 'Z';
  test::WriteFile(house.Home() / "other.mp3", other);
  fs::rename(house.Home() / "other.mp3", files[3].path);
  SetModified(files[3].path, files[3].read.modified_ns);
  // The text file and the file behind the link hold what they held: the
  // journal names them as a crafted one would.
  as_journaled(files[4], files[4].old_trailer);
  as_journaled(files[5], files[5].old_trailer);
  fs::remove(files[6].path);
  fs::create_directories(album.parent_path() / "Dune");
  fs::rename(files[7].path, album.parent_path() / "Dune" / files[7].path.filename());

  const test::ProgramResult next = house.Run();
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(Trailer(files[0].path), files[0].new_trailer);
  EXPECT_EQ(Trailer(files[1].path), files[1].new_trailer) << "a torn tag is finished";
  EXPECT_EQ(Trailer(files[2].path), changed) << "a tag changed since is left alone";
  EXPECT_EQ(ReadFile(files[3].path), other) << "another file in the journaled one's place is left alone";
  EXPECT_EQ(ReadFile(house.Home() / "notes.txt"), text) << "a file outside the library is left alone";
  EXPECT_EQ(ReadFile(house.Home() / "far.mp3"), outside) << "a file reached through a link is left alone";
  EXPECT_FALSE(fs::exists(maintenance::TrailerJournalPath(house.Home())));
  // Each file passed over is named with the reason; the closing words say what the finish wrote.
  const auto left = [&](const fs::path& file, const std::string& why) {
    return "kvoMusic\tID3Write: the tag journal names " + file.string() + ", which is left as it is: " + why;
  };
  const std::vector<std::string> log = house.HostLog();
  ASSERT_EQ(log.size(), 9u) << ::testing::PrintToString(log);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6),
            (std::vector<std::string>{left(files[2].path, "it was changed since its tag was read"),
                                      left(files[3].path, "another file is in its place"),
                                      left(house.Home() / "notes.txt", "it lies in no library folder"),
                                      left(files[5].path, "it is not a file reached without following a link"),
                                      left(files[6].path, "it is gone (deleted or moved)"),
                                      left(files[7].path, "it is gone (deleted or moved)")}));
  EXPECT_EQ(log[6],
            "kvoMusic\tID3Write: a run that ended while writing tags left 1 of them unfinished; they are "
            "written now");
  EXPECT_EQ(log[7], "kvoMusic\tno mode is set: the run only wrote the 1 tag a run before it left unfinished");
  EXPECT_EQ(next.err,
            "kvoMusicManagement: no mode is set: the run only wrote the 1 tag a run before it left unfinished\n");
  EXPECT_NE(log[8].find("; tags: 1 written"), std::string::npos) << "the summary counts the tags finished: " << log[8];
  EXPECT_NE(next.out.find("Note: ID3Write: a run that ended while writing tags left 1 of them unfinished"),
            std::string::npos)
      << next.out;
}

// ID3Write killed at any moment leaves each tag whole, old or new, and the
// next run writes the rest.
TEST(MaintenanceModes, ID3WriteKilledLeavesEveryTagWhole) {
  MaintenanceHouse house;
  constexpr int kFiles = 3000;
  std::vector<fs::path> files;
  for (int n = 0; n < kFiles; ++n) {
    const std::string album = "Album " + std::to_string(n / 10);
    const std::string title = "Song " + std::to_string(n);
    files.push_back(house.Home() / "Music/Ann" / album / ("Ann - " + title + ".mp3"));
    house.Write(fs::relative(files.back(), house.Home()).string(), test::MusicFile(title, "Ann", album, n % 10 + 1));
  }
  fs::create_directories(house.Home() / "Pla");
  fs::create_directories(house.Home() / "M3u");
  const std::string library = "LibraryRoot=" + (house.Home() / "Music").string() + "\n";
  house.Settings("Reconcile=1\n" + library + "PlayListPath=" + (house.Home() / "Pla").string() +
                 "\nPlayListPath2=" + (house.Home() / "M3u").string() + "\n");
  ASSERT_EQ(house.Run().status, 0);
  // The tags as the database has them, then each given another title.
  house.Settings("ID3Write=1\n" + library);
  ASSERT_EQ(house.Run().status, 0);
  std::vector<std::string> whole, spoiled;
  for (const fs::path& file : files) {
    whole.push_back(Trailer(file));
    std::string other = whole.back();
    other.replace(3, 7, "Spoiled");
    spoiled.push_back(other);
    SetTrailer(file, other);
  }
  {
    test::Process writing(test::ManagementProgram(), {"--home", house.Home().string()});
    // Killed once it writes tags.
    test::Eventually([&] { return Trailer(files.front()) != spoiled.front(); }, std::chrono::seconds(60),
                     std::chrono::microseconds(200));
    writing.Signal(SIGKILL);
    writing.Wait(std::chrono::seconds(30));
  }
  int written = 0;
  for (std::size_t n = 0; n < files.size(); ++n) {
    const std::string now = Trailer(files[n]);
    EXPECT_TRUE(now == whole[n] || now == spoiled[n]) << files[n];
    written += now == whole[n] ? 1 : 0;
  }
  EXPECT_GT(written, 0);
  const test::ProgramResult again = house.Run();
  EXPECT_EQ(again.status, 0) << again.err;
  for (std::size_t n = 0; n < files.size(); ++n) EXPECT_EQ(Trailer(files[n]), whole[n]) << files[n];
  EXPECT_FALSE(fs::exists(maintenance::TrailerJournalPath(house.Home())));
}

}  // namespace
}  // namespace kvo
