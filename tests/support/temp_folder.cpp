/*
 * Makes a uniquely named folder for one test and deletes it with the object, even if the test took
 * its own rights to it away.
 */
#include "support/temp_folder.h"

#include <unistd.h>

#include <stdexcept>

#include "support/files.h"

namespace kvo::test {

TempFolder::TempFolder(std::string_view tag) {
  // mkdtemp writes the final name over the six X's, so it needs a string it can change.
  std::string pattern = (std::filesystem::temp_directory_path() / ("kvo-" + std::string(tag) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // A test may have taken the rights away to provoke a failure.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::Write(const std::filesystem::path& relative, std::string_view text) const {
  const std::filesystem::path file = path_ / relative;
  WriteFile(file, text);
  return file;
}

}  // namespace kvo::test
