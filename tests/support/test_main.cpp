// The main of every GoogleTest program of the project: each test runs with a
// windows folder of its own ($KVO_WINDOWS_DIR), unless it names one itself,
// so that the programs it starts and the players it links to never meet
// those of a test running beside it in the user's shared folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

class OwnWindowsFolder : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    const char* named = std::getenv("KVO_WINDOWS_DIR");
    if (named != nullptr && *named != '\0') return;
    std::string pattern = (std::filesystem::temp_directory_path() / "kvo-windows-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("cannot make a windows folder for the test");
      return;
    }
    folder_ = pattern;
    ::setenv("KVO_WINDOWS_DIR", folder_.c_str(), 1);
  }

  void OnTestEnd(const testing::TestInfo&) override {
    if (folder_.empty()) return;
    const char* named = std::getenv("KVO_WINDOWS_DIR");
    if (named != nullptr && folder_ == named) ::unsetenv("KVO_WINDOWS_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }

  std::string folder_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new OwnWindowsFolder);  // the listeners own it
  return RUN_ALL_TESTS();
}
