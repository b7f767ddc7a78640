#include "maintenance/read_ahead/track_files.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kvo::maintenance
