/*
 * Checks that ReplaceFileContents swaps in a whole new file or leaves the old state alone, and
 * that FileHolds recognises a file already holding a given text. Each test works in its own
 * temporary folder and looks at the disk afterwards. Counting the folder's entries is how
 * leftovers of a replacement are detected, so nothing else may be put there without changing the
 * counts.
 */
#include "common/replaced_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

TEST(ReplaceFileContentsTest, WritesTheWholeFileAndLeavesNothingBeside) {
  // A file in place of an older one, and a new file; synced and private, or not.
  for (const bool existing : {true, false}) {
    for (const Replacement how : {Replacement{}, Replacement{.synced = true, .mode = 0600}}) {
      SCOPED_TRACE(std::string(existing ? "existing" : "new") + (how.synced ? ", synced" : ""));
      const test::TempFolder temp("replaced_file");
      const fs::path file = temp / "list.m3u";
      // The old text is longer than the new, so writing over it without cutting it short would
      // leave a tail and fail the comparison.
      if (existing) test::WriteFile(file, "an old and longer text\n");
      // The length 9 carries the text past its NUL; without it only "new" would be passed.
      ReplaceFileContents(file, std::string_view("new\0text\n", 9), how);
      EXPECT_EQ(test::ReadFile(file), std::string("new\0text\n", 9));
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::owner_write);
      if (how.mode == 0600) {
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::none);
      }
      // One entry means the target alone is left, with no working file beside it.
      EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
    }
  }
}

TEST(ReplaceFileContentsTest, AFailureNamesTheFileAndLeavesTheOldContents) {
  const test::TempFolder temp("replaced_file");
  try {
    // The folder "missing" is never created, so the failure comes before any file exists, and the
    // message must name the requested target.
    ReplaceFileContents(temp / "missing" / "list.m3u", "text");
    FAIL() << "a file in a missing folder was written";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot create " + (temp / "missing" / "list.m3u").string() + ": No such file or directory");
  }
  // A folder in the file's place is not replaced, and the new file beside it is removed.
  fs::create_directories(temp / "taken" / "inner");
  // The folder holds "inner", so its survival shows that the contents were not touched either.
  EXPECT_THROW(ReplaceFileContents(temp / "taken", "text"), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(temp / "taken" / "inner"));
  // The single entry is "taken": the first failure did not create "missing", and the second left
  // no file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1);
}

// The same text gives true for the regular file and false through a link to it. The empty texts
// show that a folder or a missing file is not taken for an empty file.
TEST(FileHoldsTest, OnlyARegularFileWithExactlyTheTextHoldsIt) {
  const test::TempFolder temp("replaced_file");
  test::WriteFile(temp / "list.pla", std::string("CDJ\0AB 1\n", 9));
  fs::create_symlink(temp / "list.pla", temp / "link.pla");
  fs::create_directory(temp / "folder.pla");
  const struct {
    const char* file;
    std::string text;
    bool holds;
  } cases[] = {
      {"list.pla", std::string("CDJ\0AB 1\n", 9), true},
      {"list.pla", std::string("CDJ\0AB 2\n", 9), false},  // same size, other bytes
      {"list.pla", "CDJ", false},                          // a start of it
      {"list.pla", std::string("CDJ\0AB 1\nAB 2\n", 14), false},
      {"link.pla", std::string("CDJ\0AB 1\n", 9), false},  // a link is replaced, not followed
      {"folder.pla", "", false},
      {"missing.pla", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileHolds(temp / c.file, c.text), c.holds) << c.file << " " << c.text.size();
  }
}

}  // namespace
}  // namespace kvo
