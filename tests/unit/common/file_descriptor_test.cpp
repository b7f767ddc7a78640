#include "common/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kvo
