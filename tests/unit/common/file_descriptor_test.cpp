#include "common/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

// WriteAll writes at the descriptor's offset or at the one given, and says
// how far it got when the disk fills.
TEST(WriteAllTest, WritesEverythingOrSaysHowFarItGot) {
  const test::TempFolder temp("write_all");
  const std::filesystem::path path = temp / "file";
  const FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(WriteAll(file.Get(), "0123456789"), 10u);
  EXPECT_EQ(WriteAll(file.Get(), "ab", 4), 2u);
  EXPECT_EQ(WriteAll(file.Get(), "!"), 1u);  // at its own offset, which pwrite left alone
  EXPECT_EQ(test::ReadFile(path), "0123ab6789!");
  {
    test::WithFileSizeLimit full(16);
    errno = 0;
    EXPECT_EQ(WriteAll(file.Get(), std::string(10, 'x')), 5u);
    EXPECT_EQ(errno, EFBIG);
  }
  EXPECT_EQ(test::ReadFile(path), "0123ab6789!xxxxx");
}

// ReadAll reads from the descriptor's offset to its end, within its bound.
TEST(ReadAllTest, ReadsToTheEndWithinTheBound) {
  const test::TempFolder temp("read_all");
  const std::filesystem::path path = temp / "file";
  test::WriteFile(path, std::string(20000, 'r') + "end");
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file.IsOpen());
  std::string bytes = "before:";
  ASSERT_TRUE(ReadAll(file.Get(), bytes, 30000));
  EXPECT_EQ(bytes, "before:" + std::string(20000, 'r') + "end");
  ASSERT_EQ(::lseek(file.Get(), 0, SEEK_SET), 0);
  std::string bounded;
  errno = 0;
  EXPECT_FALSE(ReadAll(file.Get(), bounded, 20002));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_LE(bounded.size(), 20002u);
  EXPECT_FALSE(ReadAll(-1, bounded, 10));
  EXPECT_EQ(errno, EBADF);
}

TEST(SetCloseOnExecTest, MarksTheDescriptor) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const FileDescriptor read_end(ends[0]);
  const FileDescriptor write_end(ends[1]);
  EXPECT_EQ(::fcntl(read_end.Get(), F_GETFD) & FD_CLOEXEC, 0);
  SetCloseOnExec(read_end.Get());
  EXPECT_NE(::fcntl(read_end.Get(), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace kvo
