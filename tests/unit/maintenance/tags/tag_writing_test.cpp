#include "maintenance/tags/tag_writing.h"

#include <gtest/gtest.h>

#include "library_rig.h"

namespace kvo::maintenance {
namespace {

namespace fs = std::filesystem;
using testing::LibraryRig;

TEST(TagWriting, TitleOfALibraryFile) {
  EXPECT_EQ(LibraryFileTitle("Blue Harbour - Harbour Lights.mp3", "Blue Harbour"), "Harbour Lights");
  EXPECT_EQ(LibraryFileTitle("BLUE HARBOUR - Live.MP3", "Blue Harbour"), "Live");
  EXPECT_EQ(LibraryFileTitle("Nova - Sunrise.mp3", "Blue Harbour"), "Nova - Sunrise");
}

TEST(TagWriting, ExpectedTagFromTheDatabase) {
  LibraryRig rig;
  db::Database db = rig.Db();
  db.ExecuteScript(
      "INSERT INTO Albums (CDJID, Artist, Title) VALUES ('X1', 'Blue Harbour', 'Night Tide');"
      "INSERT INTO Tracks (CDJID, Track, Title, Minutes, Seconds) VALUES ('X1', 12, 'Harbour Lights', 3, 35),"
      " ('X1', 2, 'Even', 3, 0), ('X1', 3, 'Case', 0, 0), ('X1', 4, 'CASE', 0, 0);"
      // An album whose folder differs from Night Tide's only in letter case.
      "INSERT INTO Albums (CDJID, Artist, Title) VALUES ('X2', 'Blue Harbour', 'night tide');"
      "INSERT INTO Tracks (CDJID, Track, Title, Minutes, Seconds) VALUES ('X2', 7, 'Harbour Lights', 0, 0);"
      "INSERT INTO Spinner (Artist, Album, Song, Length, Filename) VALUES"
      " ('Blue Harbour', 'x', 'y', 0, 'rtsp://h/spinlinks/000-rock-000.rm'),"
      " ('Blue Harbour', 'x', 'y', 0, 'rtsp://h/spinlinks/000-jazz-000.rm'),"
      " ('Blue Harbour', 'x', 'y', 0, 'no code'),"
      " ('Blue Harbour', 'Night Tide', 'Even', 200, 'rtsp://h/spinlinks/000-soul-000.rm'),"
      " ('Nova', 'x', 'y', 0, 'rtsp://h/spinlinks/000-rock-000.rm'),"
      " ('Nova', 'x', 'y', 0, 'rtsp://h/spinlinks/000-jazz-000.rm')");
  const struct {
    const char* artist;
    const char* album;
    const char* title;
    const char* tag;
  } cases[] = {
      // The artist's rows: rock, jazz, and a name without a code counting as jazz.
      {"Blue Harbour", "Night Tide", "Harbour Lights", "TAG|Harbour Lights|Blue Harbour|Night Tide||Length='215'||12|jazz"},
      // The track's own download row: its length (Tracks has 3:00, no seconds) and its genre.
      {"Blue Harbour", "Night Tide", "Even", "TAG|Even|Blue Harbour|Night Tide||Length='200'||2|soul"},
      // Each code once: the first wins. No Tracks row: no track, no length.
      {"Nova", "Gold", "Sunrise", "TAG|Sunrise|Nova|Gold|||||rock"},
      {"Nobody", "None", "Nothing", "TAG|Nothing|Nobody|None|||||"},
      // Names that differ only in letter case are told apart: each file its own track.
      {"Blue Harbour", "Night Tide", "CASE", "TAG|CASE|Blue Harbour|Night Tide||||4|jazz"},
      {"Blue Harbour", "Night Tide", "Case", "TAG|Case|Blue Harbour|Night Tide||||3|jazz"},
      {"Blue Harbour", "night tide", "Harbour Lights", "TAG|Harbour Lights|Blue Harbour|night tide||||7|jazz"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetID3Info(rig.log, db, c.artist, c.album, c.title), c.tag) << c.title;
  EXPECT_TRUE(rig.LogLines().empty());
}

TEST(TagWriting, Differences) {
  const struct {
    const char* current;
    const char* expected;
    bool differs;
  } cases[] = {
      {"TAG|T|A|B||||1|Rock", "TAG|T|A|B||||1|rock", false},  // genre names as the database compares them
      {"TAG|T|A|B||||1|Rock", "TAG|T|A|B||||12|Rock", true},  // track numbers as numbers
      {"TAG|T|A|B||||3|Rock", "TAG|T|A|B||||12|Rock", true},
      {"TAG|T|A|B||||3|Rock", "TAG|T|A|B|||||Rock", true},  // a number the database does not know is cleared
      {"TAG|T|A|B|||||Rock", "TAG|T|A|B||||3|Rock", true},
      {"TAG|Harbour Lights Extended Ve|A|B|||||", "TAG|Harbour Lights Extended Version 2|A|B|||||", false},
      {"TAG|t|A|B|||||", "TAG|T|A|B|||||", true},  // titles compare with case
      {"TAG| T |A|B|||||", "TAG|T|A|B|||||", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TagDiffers(Split(c.current, "|"), Split(c.expected, "|")), c.differs) << c.current;
}

class StoreId3Test : public ::testing::Test {
 protected:
  StoreId3Test() {
    rig_.Db().ExecuteScript(
        "INSERT INTO Albums (CDJID, Artist, Title) VALUES ('X1', 'Blue Harbour', 'Night Tide');"
        "INSERT INTO Tracks (CDJID, Track, Title, Minutes, Seconds) VALUES ('X1', 12, 'Harbour Lights', 3, 35);"
        "INSERT INTO Spinner (Artist, Album, Song, Length, Filename) VALUES"
        " ('Blue Harbour', 'x', 'y', 0, 'rtsp://h/spinlinks/000-jazz-000.rm')");
  }
  std::string Album(const std::string& name) { return "Library/Blue Harbour/Night Tide/" + name; }
  // Sets the file's modification time in the past, to see whether it is written again.
  static void Age(const std::string& path) {
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24));
  }
  static bool Touched(const std::string& path, fs::file_time_type before) { return fs::last_write_time(path) != before; }

  LibraryRig rig_;
};

TEST_F(StoreId3Test, TagsAreRewrittenFromTheDatabase) {
  const struct {
    std::string file;
    std::string tag;    // as written before the run ("" for no tag)
    std::string after;  // as read after the run
  } cases[] = {
      {Album("Blue Harbour - Harbour Lights.mp3"), "TAG|Harbour Lights|Blue Harbour|Night Tide|1998|Length='200'||1|Rock",
       "TAG|Harbour Lights|Blue Harbour|Night Tide|1998|Length='215'||12|Jazz"},
      {Album("Blue Harbour - Own Words.mp3"), "TAG|Own Words|Blue Harbour|Night Tide||Made at home||3|Rock",
       "TAG|Own Words|Blue Harbour|Night Tide||Made at home|||Jazz"},
      {Album("Blue Harbour - Same.mp3"), "TAG|Same|Blue Harbour|Night Tide|||||Jazz",
       "TAG|Same|Blue Harbour|Night Tide|||||Jazz"},
      {Album("Untagged.mp3"), "", ""},
      // A tag holds "?" for a character Windows-1252 lacks; the next run compares on that.
      {Album("Blue Harbour - \xCE\xA9mega.mp3"), "TAG|Omega|Blue Harbour|Night Tide|||||Jazz",
       "TAG|?mega|Blue Harbour|Night Tide|||||Jazz"},
      // No download row of the artist: the file's genre is kept, the unknown track number cleared.
      {"Library/Nova/Gold/Nova - Sunrise.mp3", "TAG|Sunrise|Nova|Gold|2001|Length='9'||5|Rock",
       "TAG|Sunrise|Nova|Gold|2001||||Rock"},
      {"Library/Skipped/Gold/Skipped - Song.mp3", "TAG|Wrong|Skipped|Gold|||||Rock", "TAG|Wrong|Skipped|Gold|||||Rock"},
      {"Library/Loose.mp3", "TAG|Wrong|||||||Rock", "TAG|Wrong|||||||Rock"},
  };
  std::map<std::string, std::string> before;
  for (const auto& c : cases) {
    const std::string path = rig_.Mp3(c.file, c.tag);
    Age(path);
    before[c.file] = test::ReadFile(path);
  }
  const auto times = [&] {
    std::map<std::string, fs::file_time_type> t;
    for (const auto& c : cases) t[c.file] = fs::last_write_time(rig_.P(c.file));
    return t;
  };
  const auto first_times = times();

  EXPECT_EQ(rig_.Run("ID3Write=1\nExcludeList=x,SKIPPED\nLibraryRoot=" + rig_.P("Library") + "\n").result,
            RunResult::kFinished);
  EXPECT_TRUE(rig_.LogLines().empty()) << rig_.LogLines()[0];
  EXPECT_EQ(rig_.item, "1. Writing ID3 for Artist: Nova");
  for (const auto& c : cases) {
    EXPECT_EQ(rig_.Tag(rig_.P(c.file)), c.after) << c.file;
    const std::string bytes = test::ReadFile(rig_.P(c.file));
    EXPECT_EQ(bytes.size(), before[c.file].size()) << c.file;
    EXPECT_EQ(bytes.substr(0, 300), before[c.file].substr(0, 300)) << c.file << ": the audio is untouched";
    const bool rewritten = c.after != c.tag;
    EXPECT_EQ(Touched(rig_.P(c.file), first_times.at(c.file)), rewritten) << c.file;
  }

  // A second run finds nothing to write.
  for (const auto& c : cases) Age(rig_.P(c.file));
  const auto second_times = times();
  EXPECT_EQ(rig_.Run("ID3Write=1\nExcludeList=x,SKIPPED\nLibraryRoot=" + rig_.P("Library") + "\n").result,
            RunResult::kFinished);
  for (const auto& c : cases) EXPECT_FALSE(Touched(rig_.P(c.file), second_times.at(c.file))) << c.file;
}

TEST_F(StoreId3Test, ActionOptionLimitsTheWritesToListedDifferences) {
  const std::string listed = rig_.Mp3(Album("Blue Harbour - Harbour Lights.mp3"), "TAG|Harbour Lights|Blue Harbour|Night Tide|||||Jazz");
  const std::string other = rig_.Mp3(Album("Blue Harbour - Other.mp3"), "TAG|Wrong|Blue Harbour|Night Tide|||||Jazz");
  rig_.Db().ExecuteScript(
      "INSERT INTO SpinnerID3Differences (Artist, Album, Track) VALUES ('Blue Harbour', 'Night Tide', 'Harbour Lights')");
  EXPECT_EQ(rig_.Run("ID3Write=1\nID3ActionOption=1\nLibraryRoot=" + rig_.P("Library") + "\n").result,
            RunResult::kFinished);
  EXPECT_EQ(rig_.Tag(listed), "TAG|Harbour Lights|Blue Harbour|Night Tide||Length='215'||12|Jazz");
  EXPECT_EQ(rig_.Tag(other), "TAG|Wrong|Blue Harbour|Night Tide|||||Jazz");
}

TEST_F(StoreId3Test, MissingLibraryRootIsLogged) {
  EXPECT_EQ(rig_.Run("ID3Write=1\nLibraryRoot=" + rig_.P("Absent") + "\n").result, RunResult::kFinishedWithErrors);
  ASSERT_EQ(rig_.LogLines().size(), 1u);
  EXPECT_EQ(rig_.LogLines()[0],
            "kvoMusic\tthe folder " + rig_.P("Absent") + " that LibraryRoot names does not exist: no tag was written");
}

}  // namespace
}  // namespace kvo::maintenance
