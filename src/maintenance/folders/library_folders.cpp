#include "maintenance/folders/library_folders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "common/vb_error.h"
#include "maintenance/folders/folder_listing.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

void LibraryFolders::Add(std::string key, std::string path, std::string list_file) {
  const bool present =
      std::any_of(entries_.begin(), entries_.end(), [&](const LibraryFolder& e) { return EqualsNoCase(e.key, key); });
  if (present) throw VbError(457, "This key is already associated with an element of this collection");
  const bool listed = !list_file.empty();
  entries_.push_back({std::move(key), std::move(path), listed, std::move(list_file)});
}

std::optional<LibraryFolders> BuildLibraryFolders(std::string_view root, bool library_depth) {
  if (root.empty() || !fs::is_directory(fs::path(root))) return std::nullopt;
  LibraryFolders folders;
  if (!library_depth) {
    folders.Add(std::string(root), std::string(root));
    return folders;
  }
  for (const fs::path& folder : ListSubfolders(fs::path(root))) folders.Add(folder.filename().string(), folder.string());
  for (const fs::path& file : ListFiles(fs::path(root))) {
    if (ToLowerAscii(file.filename().string()).find(".txt") == std::string::npos) continue;
    std::ifstream list(file);
    std::string line;
    while (std::getline(list, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::error_code error;
      if (!line.empty() && fs::is_directory(fs::path(line), error)) {
        folders.Add(line, line, file.string());
      } else if (line.starts_with('/')) {
        folders.AddMissing(line);
      }
    }
  }
  if (folders.Entries().empty() && folders.Missing().empty()) return std::nullopt;
  return folders;
}

}  // namespace kvo::maintenance
