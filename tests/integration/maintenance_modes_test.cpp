// The maintenance program's modes on what a house holds when something is
// odd: rows another program wrote, folders that lead back into themselves,
// files too short to be music.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "maintenance_house.h"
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
    if (line.find("AddFolder skipped") != std::string::npos) skipped.push_back(line);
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
  EXPECT_NE(unread.err.find("Permission denied [" + (house.Home() / "Music/Bob").string()), std::string::npos)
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

}  // namespace
}  // namespace kvo
