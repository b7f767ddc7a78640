// The log sink: lines appended whole, and a bounded file moved to its one
// previous file before a line would take it past the limit.

#include "common/log_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

TEST(LogFile, UnboundedFileKeepsEveryLine) {
  test::TempFolder folder{"log_file"};
  const fs::path path = folder / "log.txt";
  {
    LogFile log(path, "log");
    for (int i = 0; i < 100; ++i) log.Write("line " + std::to_string(i) + "\n");
  }
  EXPECT_EQ(test::SplitLines(test::ReadFile(path)).size(), 100u);
  EXPECT_FALSE(fs::exists(LogFile::PreviousFile(path)));
}

TEST(LogFile, BoundedFileRotatesToOnePreviousFile) {
  test::TempFolder folder{"log_file"};
  const fs::path path = folder / "log.txt";
  const fs::path previous = LogFile::PreviousFile(path);
  EXPECT_EQ(previous, folder / "log.txt.1");
  // 9-byte lines, 35-byte limit: three lines a file.
  const auto line = [](int i) { return "line " + std::to_string(1000 + i).substr(1) + "\n"; };
  struct Case {
    int lines;
    std::string current;
    std::string previous;
  };
  const Case cases[] = {
      {3, line(0) + line(1) + line(2), ""},
      {4, line(3), line(0) + line(1) + line(2)},
      {7, line(6), line(3) + line(4) + line(5)},  // only one previous file is kept
  };
  // Lines written one at a time, or gathered and written together: the
  // bound falls between the same lines.
  for (const bool together : {false, true}) {
    for (const Case& c : cases) {
      fs::remove(path);
      fs::remove(previous);
      {
        LogFile log(path, "log", 35);
        std::string lines;
        for (int i = 0; i < c.lines; ++i) together ? void(lines += line(i)) : log.Write(line(i));
        log.WriteLines(lines);
      }
      EXPECT_EQ(test::ReadFile(path), c.current) << c.lines << " together " << together;
      EXPECT_EQ(fs::exists(previous) ? test::ReadFile(previous) : "", c.previous) << c.lines << " together " << together;
    }
  }
}

TEST(LogFile, BoundCountsWhatTheFileHeldWhenOpened) {
  test::TempFolder folder{"log_file"};
  const fs::path path = folder / "log.txt";
  {
    LogFile log(path, "log", 100);
    log.Write(std::string(96, 'a') + "\n");
  }
  LogFile log(path, "log", 100);
  log.Write("next\n");
  EXPECT_EQ(test::ReadFile(path), "next\n");
  EXPECT_EQ(test::ReadFile(LogFile::PreviousFile(path)), std::string(96, 'a') + "\n");
  // A line longer than the limit is written whole into a file of its own.
  log.Write(std::string(150, 'b') + "\n");
  EXPECT_EQ(test::ReadFile(path), std::string(150, 'b') + "\n");
}

// A full disk: a line that does not fit is not written at all, and the
// next line, once there is room again, stands whole on a line of its own.
TEST(LogFile, ALineThatDoesNotFitIsNotWrittenAtAll) {
  test::TempFolder folder{"log_file"};
  const fs::path path = folder / "log.txt";
  const std::string first(90, 'a');
  LogFile log(path, "log");
  log.Write(first + "\n");
  {
    test::WithFileSizeLimit full(100);
    log.Write(std::string(40, 'b') + "\n");
  }
  log.Write("next\n");
  EXPECT_EQ(test::ReadFile(path), first + "\nnext\n");
}

}  // namespace
}  // namespace kvo
