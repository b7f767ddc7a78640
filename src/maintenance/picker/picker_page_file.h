#pragma once

// One page file of the album picker, written as it is built. Closed when the
// object goes; what was written stays. Every failure throws.

#include <filesystem>
#include <fstream>
#include <string_view>

namespace kvo::maintenance {

class PickerPageFile {
 public:
  // Creates the file, replacing one of that name. Throws std::runtime_error
  // "cannot create NAME: reason".
  explicit PickerPageFile(const std::filesystem::path& file);

  // Writes the text as it stands. Throws std::runtime_error when the write fails.
  void Write(std::string_view text);
  // Writes the text and CR LF.
  void Line(std::string_view text);
  // Closes the file. Throws std::runtime_error when the last writes fail.
  void Close();

 private:
  std::filesystem::path file_;
  std::ofstream out_;
};

}  // namespace kvo::maintenance
