#include "common/folder_file_counts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace kvo {
namespace {

// Files are counted, folders not; a change is counted at the next ask; a
// folder that cannot be read throws once, then counts none until it can.
TEST(FolderFileCountsTest, CountsFilesAgainAfterAChange) {
  test::TempFolder temp("file-counts");
  FolderWatchSet set;
  FolderFileCounts counts;
  const std::string folder = (temp / "lists").string();
  std::filesystem::create_directories(temp / "lists" / "inner");
  temp.Write("lists/a.m3u", "x");
  EXPECT_EQ(counts.Count(folder, &set), 1);
  EXPECT_EQ(counts.Count(folder, &set), 1);
  temp.Write("lists/b.m3u", "x");
  EXPECT_EQ(counts.Count(folder, &set), 2);
  std::filesystem::remove(temp / "lists" / "a.m3u");
  EXPECT_EQ(counts.Count(folder, nullptr), 1);
  EXPECT_EQ(counts.Count("", &set), 0);

  std::filesystem::remove_all(temp / "lists");
  EXPECT_THROW(counts.Count(folder, &set), std::filesystem::filesystem_error);
  EXPECT_EQ(counts.Count(folder, &set), 0);
  temp.Write("lists/c.m3u", "x");
  EXPECT_EQ(counts.Count(folder, &set), 1);
}

}  // namespace
}  // namespace kvo
