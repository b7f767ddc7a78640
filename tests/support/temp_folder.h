#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kvo::test {

// A fresh, empty folder under the system's temporary folder, named
// "kvo-TAG-XXXXXX", removed with everything in it when the object goes.
// Throws std::runtime_error when the folder cannot be made.
class TempFolder {
 public:
  explicit TempFolder(std::string_view tag = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const noexcept { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

  // Writes a whole file under the folder (name relative to it), making the
  // folders on the way; returns its path.
  std::filesystem::path Write(const std::filesystem::path& relative, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kvo::test
