/*
 * Lists the regular files or the subfolders directly in a folder, sorted by name without ASCII
 * letter case, and tests how a file name ends. Both listings go through List.
 */
#include "maintenance/folder_listing.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/text.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;
namespace {

std::vector<fs::path> List(const fs::path& folder, bool folders) {
  // Each entry's sort keys are made once: its name without case, then its name.
  std::vector<std::pair<std::pair<std::string, std::string>, fs::path>> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::error_code error;
    // Links are followed. An entry whose type cannot be read is left out and the walk goes on.
    if (!(folders ? entry.is_directory(error) : entry.is_regular_file(error))) continue;
    std::string name = entry.path().filename().string();
    std::string lower = ToLowerAscii(name);
    found.push_back({{std::move(lower), std::move(name)}, entry.path()});
  }
  // Names equal but for case fall back to their bytes: "A.mp3" comes before "a.mp3".
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> paths;
  paths.reserve(found.size());
  for (auto& [keys, path] : found) paths.push_back(std::move(path));
  return paths;
}

}  // namespace

std::vector<fs::path> ListFiles(const fs::path& folder) { return List(folder, false); }

std::vector<fs::path> ListSubfolders(const fs::path& folder) { return List(folder, true); }

bool HasExtension(const fs::path& file, std::string_view extension) noexcept {
  const std::string name = file.filename().string();
  // The size test keeps the subtraction below from wrapping when the name is shorter than the
  // extension.
  return name.size() >= extension.size() &&
         EqualsNoCase(std::string_view(name).substr(name.size() - extension.size()), extension);
}

}  // namespace kvo::maintenance
