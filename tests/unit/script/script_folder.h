#pragma once

// A temporary Scripts folder with files written by the test.

#include <filesystem>
#include <string_view>

#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo::script_test {

class ScriptFolder {
 public:
  ScriptFolder() { std::filesystem::create_directories(Scripts() / "kvoMusic"); }

  std::filesystem::path Root() const { return root_.Path(); }
  std::filesystem::path Scripts() const { return root_ / "Scripts"; }

  // Writes a file under the Scripts folder (name relative to it).
  void Write(std::string_view name, std::string_view text) const { test::WriteFile(Scripts() / name, text); }
  // Writes a file beside the Scripts folder, outside it.
  void WriteOutside(std::string_view name, std::string_view text) const { root_.Write(name, text); }

 private:
  test::TempFolder root_{"script"};
};

}  // namespace kvo::script_test
