#include "maintenance/read_ahead/track_files.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kvo::maintenance {
namespace {

// A file as found and the records of two rows: the one whose device and
// inode it has, and the one whose sound file is its path.
TEST(TrackFilesTest, ANumberAloneGivesWayToThePathsRecordOfTheSameSizeTimeAndTag) {
  const TrackFile file{1, 7, 4400, 1600000000000000000, 0, 99};
  const struct Case {
    const char* name;
    TrackFile found;
    TrackFile by_number;  // the record of the file's device and inode
    TrackFile of_path;    // the record of the row of its path
    bool gives_way;
  } cases[] = {
      {"crossed numbers, no times of birth", file, {1, 7, 4400, 1600000000000000000, 0, 99}, {1, 8, 4400, 1600000000000000000, 0, 99}, true},
      {"a time of birth on both sides", {1, 7, 4400, 1600000000000000000, 5, 99}, {1, 7, 4400, 1600000000000000000, 5, 99}, {1, 8, 4400, 1600000000000000000, 6, 99}, false},
      {"the path's record of another size", file, {1, 7, 4400, 1600000000000000000, 0, 99}, {1, 8, 4300, 1600000000000000000, 0, 99}, false},
      {"the path's record of another time", file, {1, 7, 4400, 1600000000000000000, 0, 99}, {1, 8, 4400, 1600000001000000000, 0, 99}, false},
      {"the path's record of another tag", file, {1, 7, 4400, 1600000000000000000, 0, 99}, {1, 8, 4400, 1600000000000000000, 0, 98}, false},
      {"a tag naming no title tells nothing", {1, 7, 4400, 1600000000000000000, 0, 0}, {1, 7, 4400, 1600000000000000000, 0, 0}, {1, 8, 4400, 1600000000000000000, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GivesWayToPath(c.found, c.by_number, c.of_path), c.gives_way);
  }
}

// The recording recorded is the file's while the record knows the file as it
// is: its size and time, and its time of birth, or its path and tag.
TEST(TrackFilesTest, ARecordKnowsTheRecordingOfAnUnchangedFile) {
  const TrackFile recorded{1, 7, 4400, 1600000000000000000, 5, 99, 1234};
  const std::string path = "/music/Nova/Gold/Nova - Sunrise.mp3";
  const struct Case {
    const char* name;
    TrackFile file;
    std::string at;
    bool known;
  } cases[] = {
      {"unchanged", recorded, path, true},
      {"renamed, its time of birth known", recorded, "/music/Nova/Gold II/Nova - Sunrise.mp3", true},
      {"renamed, on another device", {2, 7, 4400, 1600000000000000000, 5, 99}, "/music/x.mp3", false},
      {"renamed, no time of birth", {1, 7, 4400, 1600000000000000000, 0, 99}, "/music/x.mp3", false},
      {"at its path, no time of birth", {3, 9, 4400, 1600000000000000000, 0, 99}, path, true},
      {"at its path, another tag", {3, 9, 4400, 1600000000000000000, 0, 98}, path, false},
      {"another size", {1, 7, 4500, 1600000000000000000, 5, 99}, path, false},
      {"another time", {1, 7, 4400, 1600000001000000000, 5, 99}, path, false},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordingKnown(c.file, c.at, recorded, path), c.known) << c.name;
  TrackFile without = recorded;
  without.recording = 0;
  EXPECT_FALSE(RecordingKnown(recorded, path, without, path)) << "a record kept before recordings were";
}

std::string Trailer(const std::string& title, const std::string& artist) {
  std::string trailer = "TAG" + title;
  trailer.resize(33, '\0');
  trailer += artist;
  trailer.resize(128, '\0');
  return trailer;
}

TEST(TrackFilesTest, AnotherRecordingIsAnotherSongUnlessItsTagNamesTheSong) {
  EXPECT_TRUE(MayBeSong(5, Trailer("Other", "Loxvix"), 5, "Broken", "Loxvix")) << "the same recording";
  EXPECT_TRUE(MayBeSong(0, "", 5, "Broken", "Loxvix")) << "the file's not known";
  EXPECT_TRUE(MayBeSong(6, "", 0, "Broken", "Loxvix")) << "the row's not known";
  EXPECT_FALSE(MayBeSong(6, Trailer("Ember", "Loxvix"), 5, "Broken", "Loxvix")) << "another song";
  EXPECT_FALSE(MayBeSong(6, "", 5, "Broken", "Loxvix")) << "another recording, no tag";
  EXPECT_FALSE(MayBeSong(6, Trailer("Broken", "Nova"), 5, "Broken", "Loxvix")) << "another artist's";
  EXPECT_TRUE(MayBeSong(6, Trailer("BROKEN ", "Loxvix"), 5, "Broken", "Loxvix")) << "a new rip";
  EXPECT_TRUE(MayBeSong(6, Trailer("Broken", ""), 5, "Broken", "Loxvix")) << "a new rip naming no artist";
}

TEST(TrackFilesTest, ARecordingPairsOneRowAndOneFile) {
  RecordingPairs pairs;
  pairs.AddRow(10, 0);
  pairs.AddFile(10, 3);  // one row, one file
  pairs.AddRow(11, 1);
  pairs.AddRow(11, 2);
  pairs.AddFile(11, 4);  // two rows: copies
  pairs.AddRow(12, 5);
  pairs.AddFile(12, 6);
  pairs.AddFile(12, 7);  // two files: copies
  pairs.AddFile(13, 8);  // no row: a new song
  pairs.AddRow(0, 9);
  pairs.AddFile(0, 9);  // not known: pairs nothing
  EXPECT_EQ(pairs.Pairs(), (std::vector<std::pair<std::size_t, std::size_t>>{{3, 0}}));
}

}  // namespace
}  // namespace kvo::maintenance
