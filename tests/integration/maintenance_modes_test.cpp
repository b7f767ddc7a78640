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

}  // namespace
}  // namespace kvo
