/*
 * Checks how library tracks become M3U entries: a length from minutes and seconds, one track
 * written by CDJID and number, then a whole list of entries converted. The two database tests fill
 * a Tracks table in a fresh folder and judge the text that comes out. The last one sends the same
 * entries through live queries and through a table read once, and wants the same text and the same
 * failures from both.
 */
#include "library/pla_to_m3u.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/vb_error.h"
#include "m3u/m3u_track_writer.h"
#include "platform/db/database.h"
#include "support/temp_folder.h"

namespace kvo::library {
namespace {

TEST(LibraryTrackLength, FromMinutesAndSeconds) {
  const struct {
    db::Value minutes, seconds;
    std::int32_t expected;
  } cases[] = {
      {3, 45, 225},
      {3, 0, 180},
      {0, 45, 45},
      {2.5, 0.5, 120},  // halves round to even
      {nullptr, 45, kUnknownLength},
      {3, nullptr, kUnknownLength},
      {0, 0, kUnknownLength},
      {-1, 0, kUnknownLength},
      {546, 7, 32767},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrackLength(c.minutes, c.seconds), c.expected) << c.minutes.AsText() << ":" << c.seconds.AsText();
  }
  // 546 * 60 + 8 is 32768, one more than a signed 16-bit number holds; the last row of the table,
  // 32767, is the largest that fits.
  EXPECT_THROW(TrackLength(546, 8), VbError) << "the length is a 16-bit number";
}

TEST(LibraryTrackAsM3u, WritesTheTwoLinesOfALibraryTrack) {
  test::TempFolder folder("m3uw");
  db::Database db = db::Database::Open(folder / "lib.db", db::OpenMode::kCreate);
  db.ExecuteScript(
      "CREATE TABLE Tracks (ID INTEGER PRIMARY KEY AUTOINCREMENT, CDJID VARCHAR(255) COLLATE NOCASE, Track INTEGER,"
      " Title VARCHAR(255), Artist VARCHAR(255), Minutes INTEGER, Seconds INTEGER, SoundFile VARCHAR(255));"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist, Minutes, Seconds, SoundFile) VALUES"
      " ('AB12', 1, 'Song', 'Käthe', 3, 0, '/music/K/Song.mp3'),"
      " ('AB12', 1, 'Second row', 'Käthe', 1, 0, '/music/K/Second.mp3'),"
      " ('AB12', 2, NULL, NULL, NULL, 5, '/music/K/02.mp3'),"
      " ('AB12', 3, 'No file', 'Käthe', 1, 0, NULL);");
  std::ostringstream out;
  m3u::WriteM3uHeader(out);
  EXPECT_TRUE(WriteTrackAsM3u(db, out, "ab12", 1)) << "CDJIDs compare without letter case; the first row counts";
  EXPECT_TRUE(WriteTrackAsM3u(db, out, "AB12", 2));
  EXPECT_FALSE(WriteTrackAsM3u(db, out, "AB12", 3)) << "a track without a sound file";
  EXPECT_FALSE(WriteTrackAsM3u(db, out, "AB12", 4));
  EXPECT_FALSE(WriteTrackAsM3u(db, out, "ZZ", 1));
  // The whole text is compared, so it also proves that the three calls returning false wrote
  // nothing. Track 2 has null minutes, so its 5 seconds are dropped and 360 is written; its null
  // artist and title leave only the " - " between them.
  EXPECT_EQ(out.str(),
            "#EXTM3U\n"
            "#EXTINF:180,Käthe - Song\n/music/K/Song.mp3\n"
            "#EXTINF:360, - \n/music/K/02.mp3\n");
}

// The table read once gives the conversion the very lines the queries give.
TEST(LibraryPlaTrackTable, ConvertsAsTheQueriesDo) {
  test::TempFolder folder("m3ut");
  db::Database db = db::Database::Open(folder / "lib.db", db::OpenMode::kCreate);
  db.ExecuteScript(
      "CREATE TABLE Tracks (ID INTEGER PRIMARY KEY AUTOINCREMENT, CDJID VARCHAR(255) COLLATE NOCASE, Track INTEGER,"
      " Title VARCHAR(255), Artist VARCHAR(255), Minutes INTEGER, Seconds INTEGER, SoundFile VARCHAR(255));"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist, Minutes, Seconds, SoundFile) VALUES"
      " ('AB12', 2, 'Two', 'Ann', 3, 0, '/m/2.mp3'),"
      " ('ab12', 1, 'One', 'Ann', 1, 5, '/m/1.mp3'),"
      " ('AB12', 1, 'Second row', 'Ann', 1, 0, '/m/1b.mp3'),"
      " ('AB12', 3, 'No file', 'Ann', 1, 0, NULL),"
      " ('AB12', 4.5, 'Fraction', 'Ann', 1, 0, '/m/4.mp3'),"
      " ('AB12', 'x', 'Text number', 'Ann', 1, 0, '/m/x.mp3'),"
      " ('AB12', 5, 'Too long', 'Ann', 600, 0, '/m/5.mp3'),"
      " ('CD34', NULL, 'No number', 'Bob', 1, 0, '/m/n.mp3'),"
      " (X'4344', 1, 'Blob album', 'Bob', 1, 0, '/m/b.mp3'),"
      " ('CD34', 7, NULL, NULL, NULL, 5, '/m/7.mp3');");
  const std::vector<std::string> entries = {"AB12 -1", "ab12 0", "AB12 1", "AB12 2", "AB12 3", "AB12 4",
                                            "CD34 -1", "CD 0", "CD34 6", "ZZ -1", "AB12 70000", "AB12  0"};
  // Generic, so that the database and the table pass through the same code and differ only in
  // where the tracks come from.
  const auto convert = [&](auto&& tracks) {
    std::ostringstream out;
    std::vector<std::string> failed;
    WritePlaAsM3u(tracks, out, entries,
                  [&](PlaStep, const std::string& cdjid, std::int64_t track, const std::function<void()>& body) {
                    // An exception ends only the body it came from and is kept with its CDJID,
                    // track and message, so the two runs are compared on what failed and why.
                    try {
                      body();
                    } catch (const std::exception& error) {
                      failed.push_back(cdjid + " " + std::to_string(track) + ": " + error.what());
                    }
                  });
    return std::make_pair(out.str(), failed);
  };
  const auto queried = convert(db);
  const auto table = convert(PlaTrackTable::Read(db));
  EXPECT_EQ(table.first, queried.first);
  EXPECT_EQ(table.second, queried.second);
  // Two empty outputs would also be equal, so one known entry is looked for: 1 * 60 + 5 is 65,
  // from the first row inserted for that album and number.
  EXPECT_NE(queried.first.find("#EXTINF:65,Ann - One\n/m/1.mp3\n"), std::string::npos) << queried.first;
  EXPECT_EQ(queried.second.size(), 3u) << ::testing::PrintToString(queried.second);
}

}  // namespace
}  // namespace kvo::library
