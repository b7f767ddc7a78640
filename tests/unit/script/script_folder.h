#pragma once

// A temporary Scripts folder with files written by the test.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace kvo::script_test {

class ScriptFolder {
 public:
  ScriptFolder() {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() / ("kvo_script_test_" + std::to_string(random()));
    std::filesystem::create_directories(root_ / "Scripts" / "kvoMusic");
  }
  ~ScriptFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScriptFolder(const ScriptFolder&) = delete;
  ScriptFolder& operator=(const ScriptFolder&) = delete;

  std::filesystem::path Root() const { return root_; }
  std::filesystem::path Scripts() const { return root_ / "Scripts"; }

  // Writes a file under the Scripts folder (name relative to it).
  void Write(std::string_view name, std::string_view text) const {
    const std::filesystem::path path = Scripts() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Writes a file beside the Scripts folder, outside it.
  void WriteOutside(std::string_view name, std::string_view text) const {
    std::ofstream(root_ / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace kvo::script_test
