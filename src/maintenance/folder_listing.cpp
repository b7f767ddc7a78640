#include "maintenance/folder_listing.h"

#include <algorithm>

#include "common/text.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;
namespace {

std::vector<fs::path> List(const fs::path& folder, bool folders) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::error_code error;
    if (folders ? entry.is_directory(error) : entry.is_regular_file(error)) found.push_back(entry.path());
  }
  std::stable_sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    const std::string name_a = a.filename().string();
    const std::string name_b = b.filename().string();
    const std::string lower_a = ToLowerAscii(name_a);
    const std::string lower_b = ToLowerAscii(name_b);
    return lower_a != lower_b ? lower_a < lower_b : name_a < name_b;
  });
  return found;
}

}  // namespace

std::vector<fs::path> ListFiles(const fs::path& folder) { return List(folder, false); }

std::vector<fs::path> ListSubfolders(const fs::path& folder) { return List(folder, true); }

bool HasExtension(const fs::path& file, std::string_view extension) noexcept {
  const std::string name = file.filename().string();
  return name.size() >= extension.size() &&
         EqualsNoCase(std::string_view(name).substr(name.size() - extension.size()), extension);
}

}  // namespace kvo::maintenance
