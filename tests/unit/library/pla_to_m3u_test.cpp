#include "library/pla_to_m3u.h"

#include <gtest/gtest.h>

#include <sstream>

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
  EXPECT_EQ(out.str(),
            "#EXTM3U\n"
            "#EXTINF:180,Käthe - Song\n/music/K/Song.mp3\n"
            "#EXTINF:360, - \n/music/K/02.mp3\n");
}

}  // namespace
}  // namespace kvo::library
