#include "common/process_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "common/file_descriptor.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

// A lock is one process's at a time: a second open of the file (another
// holder, as far as the system's lock goes) finds it taken and its holder's
// id, until the first lets it go.
TEST(ProcessLockTest, OneHolderAtATimeNamedInTheFile) {
  const test::TempFolder temp("process_lock");
  const std::filesystem::path file = temp / "program.lock";
  test::WriteFile(file, "a much longer text that was there before\n");
  const auto open = [&] { return FileDescriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)); };
  const std::string self = std::to_string(::getpid());
  std::string holder = "unchanged";
  {
    std::optional<ProcessLock> first = ProcessLock::TryTake(open(), file, holder);
    ASSERT_TRUE(first);
    EXPECT_EQ(holder, "unchanged");
    EXPECT_EQ(test::ReadFile(file), self + "\n");
    EXPECT_FALSE(ProcessLock::TryTake(open(), file, holder));
    EXPECT_EQ(holder, self);
  }
  EXPECT_TRUE(ProcessLock::TryTake(open(), file, holder));

  // A lock file that cannot be written still serves; its holder is unknown.
  test::WriteFile(file, "");
  const FileDescriptor read_only(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  std::optional<ProcessLock> held = ProcessLock::TryTake(FileDescriptor(::dup(read_only.Get())), file, holder);
  ASSERT_TRUE(held);
  EXPECT_FALSE(ProcessLock::TryTake(open(), file, holder));
  EXPECT_EQ(holder, "");
}

}  // namespace
}  // namespace kvo
