/*
 * Checks that a file copy is all or nothing: the target ends up either as the complete new file or
 * exactly as it was, with no partial file beside it. The copy is made from a path and from an open
 * descriptor, with options for keeping the time or an existing target. Failures are then provoked
 * by missing paths, a folder in the way and a full disk, the last both by a file size limit and by
 * a small tmpfs. One helper holds the full-disk checks for both ways.
 */
#include "common/file_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/file_descriptor.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

// The names in a folder.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // a list.
  std::sort(names.begin(), names.end());
  return names;
}

// A source file of `bytes` bytes, executable, dated a day back.
fs::path Source(const test::TempFolder& temp, std::size_t bytes) {
  const fs::path source = temp.Write("source.m3u", std::string(bytes, 'x') + "end\n");
  // The execute bit and the old date are marks that a newly written file would not have by itself,
  // so a copy that carries them must have taken them from the source.
  fs::permissions(source, fs::perms::owner_exec, fs::perm_options::add);
  fs::last_write_time(source, fs::last_write_time(source) - std::chrono::hours(24));
  return source;
}

TEST(CopyFileWholeTest, CopiesWholeWithPermissionsAndWhereAskedTheTime) {
  const struct {
    const char* name;
    bool existing;
    WholeCopy how;
    // Whether a copy is expected; it is false just where a target exists and keep_existing is set.
    bool copied;
  } cases[] = {
      {"new", false, {}, true},
      {"over an existing one", true, {}, true},
      {"over an existing one, keeping its time", true, {.keep_time = true}, true},
      {"an existing one kept", true, {.keep_existing = true}, false},
      {"new where an existing one would be kept", false, {.keep_existing = true}, true},
  };
  for (const auto& c : cases) {
    for (const bool open_source : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (open_source ? ", from an open file" : ""));
      const test::TempFolder temp("file_copy");
      const fs::path source = Source(temp, 100000);
      const fs::path target = temp / "copy" / "target.m3u";
      fs::create_directories(target.parent_path());
      if (c.existing) test::WriteFile(target, "the old text\n");
      bool copied = false;
      if (open_source) {
        const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        // The copy has to start at the beginning of the file even though the descriptor stands at
        // 7, and must leave that offset where it was for the descriptor's owner.
        ASSERT_EQ(::lseek(in.Get(), 7, SEEK_SET), 7);  // wherever it stands
        copied = CopyFileWhole(in.Get(), target, c.how);
        EXPECT_EQ(::lseek(in.Get(), 0, SEEK_CUR), 7);
      } else {
        copied = CopyFileWhole(source, target, c.how);
      }
      EXPECT_EQ(copied, c.copied);
      EXPECT_EQ(test::ReadFile(target), copied ? test::ReadFile(source) : "the old text\n");
      // The listing would show any helper file left next to the target.
      EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"target.m3u"});
      if (!copied) continue;
      EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
      // Both sides are truth values: the times must match when keep_time is set and must differ
      // when it is not.
      EXPECT_EQ(fs::last_write_time(target) == fs::last_write_time(source), c.how.keep_time);
    }
  }
}

TEST(CopyFileWholeTest, AFailureSaysWhyAndLeavesTheTargetAsItWas) {
  const test::TempFolder temp("file_copy");
  const fs::path source = Source(temp, 100000);
  try {
    CopyFileWhole(temp / "missing.m3u", temp / "target.m3u");
    FAIL() << "a missing file was copied";
  } catch (const std::system_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open " + (temp / "missing.m3u").string() + ": No such file or directory");
  }
  try {
    CopyFileWhole(source, temp / "missing" / "target.m3u");
    FAIL() << "a file was copied into a missing folder";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory) << error.what();
  }
  // A folder in the target's place is not replaced.
  fs::create_directories(temp / "taken" / "inner");
  EXPECT_THROW(CopyFileWhole(source, temp / "taken"), std::system_error);
  EXPECT_TRUE(fs::is_directory(temp / "taken" / "inner"));
  // The failed copies, including the one onto the folder, must leave nothing behind beside the
  // source.
  EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{"source.m3u", "taken"}));
}

// The whole copy, and the old target, on a disk with room for the old one only.
void ExpectOldTargetKeptOnAFullDisk(const fs::path& folder, const fs::path& source) {
  const fs::path target = folder / "Saved.m3u";
  try {
    CopyFileWhole(source, target);
    ADD_FAILURE() << "copied whole on a full disk";
  } catch (const std::system_error& error) {
    // The two callers run out of room differently: the tmpfs reports no space on the device, the
    // size limit reports a file too large.
    EXPECT_TRUE(error.code() == std::errc::no_space_on_device || error.code() == std::errc::file_too_large)
        << error.what();
    EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
  }
  EXPECT_EQ(test::ReadFile(target), "the old playlist\n");
  std::vector<std::string> names = Names(folder);
  // The filler exists just in the tmpfs run; erasing a name that is absent does nothing, so one
  // check fits both callers.
  std::erase(names, "filler");
  EXPECT_EQ(names, std::vector<std::string>{"Saved.m3u"});
}

TEST(CopyFileWholeTest, AFullDiskKeepsTheOldTargetWholeAndLeavesNoCutCopy) {
  const test::TempFolder temp("file_copy");
  const fs::path source = Source(temp, 100000);
  const fs::path folder = temp / "playlists";
  test::WriteFile(folder / "Saved.m3u", "the old playlist\n");
  // The source has 100004 bytes, so its copy is cut off at 16384, while the old playlist of 17
  // bytes is far below the limit. The limit is set after those files are written, since it would
  // cut the source too.
  test::WithFileSizeLimit full(16384);
  ExpectOldTargetKeptOnAFullDisk(folder, source);
}

// The same on a small file system of its own: this case runs again in this
// test program, inside a mount namespace with a tmpfs on the folder.
// Skipped where no such namespace can be made.
TEST(CopyFileWholeTest, ASmallFileSystemKeepsTheOldTargetWholeAndLeavesNoCutCopy) {
  const char* small_folder = std::getenv("KVO_SMALL_FOLDER");
  const char* small_source = std::getenv("KVO_COPY_SOURCE");
  // Both variables are set by the script below, so this branch is the inner run: it does the
  // checks on the mounted folder and returns before it could start another run.
  if (small_folder != nullptr && small_source != nullptr) return ExpectOldTargetKeptOnAFullDisk(small_folder, small_source);
  const test::TempFolder temp("file_copy");
  const fs::path source = Source(temp, 100000);
  const fs::path folder = temp / "playlists";
  fs::create_directories(folder);
  // The name is taken from the running test, so the filter for the inner run follows when the test
  // is renamed.
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // A tmpfs holding the old playlist and a file that fills it, then this case again.
  const std::string setup =
      "mount -t tmpfs -o size=64k tmpfs \"$1\" 2> /dev/null || exit 77\n"
      "printf 'the old playlist\\n' > \"$1/Saved.m3u\"\n"
      "cat /dev/zero > \"$1/filler\" 2> /dev/null\n"
      "KVO_SMALL_FOLDER=\"$1\" KVO_COPY_SOURCE=\"$2\" exec \"$3\" --gtest_filter=\"$4\"";
  // Without root, --map-root-user gives the rights to mount; with root, a repeated --mount fills
  // its place. Private propagation keeps the tmpfs out of the surrounding mounts. After the
  // script, "sh" becomes $0, so the folder, source, program and filter are $1 to $4. The source
  // lies outside the mounted folder and stays readable.
  const test::ProgramResult run = test::RunProgram(
      "/usr/bin/unshare",
      {::geteuid() == 0 ? "--mount" : "--map-root-user", "--mount", "--propagation", "private", "/bin/sh", "-c",
       setup, "sh", folder.string(), source.string(), fs::read_symlink("/proc/self/exe").string(),
       "CopyFileWholeTest." + name});
  // 77 is the script's own exit status for a failed mount. Since exec replaces the shell, another
  // status comes from the inner test program.
  if (run.status == 77 || run.err.starts_with("unshare:")) GTEST_SKIP() << "no mount namespace for this test";
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // A filter that matches no test also ends with status 0, so the OK line is needed to prove that
  // the case ran.
  EXPECT_NE(run.out.find("[       OK ] CopyFileWholeTest." + name), std::string::npos) << run.out;
}

}  // namespace
}  // namespace kvo
