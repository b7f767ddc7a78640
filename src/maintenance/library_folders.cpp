/*
 * Turns a root folder into a list of keyed folders: the root alone, or at library depth its direct
 * subfolders followed by the folders named in its text lists. A root that is empty or no directory
 * gives no list, and neither does a library without a single folder.
 */
#include "maintenance/library_folders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "common/vb_error.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

// Keys are unique without regard to case. A clash throws and so ends the whole build, for instance
// when the text lists name the same folder twice.
void LibraryFolders::Add(std::string key, std::string path) {
  const bool present =
      std::any_of(entries_.begin(), entries_.end(), [&](const LibraryFolder& e) { return EqualsNoCase(e.key, key); });
  if (present) throw VbError(457, "This key is already associated with an element of this collection");
  entries_.push_back({std::move(key), std::move(path)});
}

std::optional<LibraryFolders> BuildLibraryFolders(std::string_view root, bool library_depth) {
  if (root.empty() || !fs::is_directory(fs::path(root))) return std::nullopt;
  LibraryFolders folders;
  if (!library_depth) {
    folders.Add(std::string(root), std::string(root));
    return folders;
  }
  std::vector<fs::directory_entry> entries;
  // The entries are kept because two passes go over them: subfolders are added before any list
  // file is read.
  for (const auto& entry : fs::directory_iterator(fs::path(root))) entries.push_back(entry);
  for (const auto& entry : entries) {
    if (entry.is_directory()) folders.Add(entry.path().filename().string(), entry.path().string());
  }
  for (const auto& entry : entries) {
    if (!entry.is_regular_file()) continue;
    if (ToLowerAscii(entry.path().filename().string()).find(".txt") == std::string::npos) continue;
    std::ifstream list(entry.path());
    std::string line;
    while (std::getline(list, line)) {
      // Lists with CRLF line ends leave a carriage return here, and with it the path would not be
      // found as a directory.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && fs::is_directory(fs::path(line))) folders.Add(line, line);
    }
  }
  if (folders.Entries().empty()) return std::nullopt;
  return folders;
}

}  // namespace kvo::maintenance
