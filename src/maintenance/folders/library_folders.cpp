/*
 * Gathers the folders of the music library from its root: the root alone, or its subfolders and
 * then the folders named in list files beside them. Add refuses a key that is present already. The
 * subfolders go in first, so a clash between the two kinds is reported for the list line that
 * repeats the name.
 */
#include "maintenance/folders/library_folders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "maintenance/folders/folder_listing.h"
#include "maintenance/window/fault_text.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

void LibraryFolders::Add(std::string key, std::string path, std::string list_file) {
  const auto present =
      std::find_if(entries_.begin(), entries_.end(), [&](const LibraryFolder& e) { return EqualsNoCase(e.key, key); });
  const bool listed = !list_file.empty();
  if (present != entries_.end()) {
    // Two library folders of one name: said by the line or folder that names the second.
    if (!listed) {
      throw HouseFault("the subfolders " + present->path + " and " + path +
                       " of LibraryRoot have one name but for its letter case, which the library does not tell "
                       "apart as library folders: rename one");
    }
    throw HouseFault("the folder list " + list_file + " names the library folder " + key + (present->listed ? ", which " + present->list_file + " names already" : ", the name of the subfolder " + present->path + " of LibraryRoot") + ": name each library folder once");
  }
  entries_.push_back({std::move(key), std::move(path), listed, std::move(list_file)});
}

std::optional<LibraryFolders> BuildLibraryFolders(std::string_view root, bool library_depth) {
  // A root that does not exist gives nullopt, but one whose status cannot be read throws.
  if (root.empty() || !fs::is_directory(fs::path(root))) return std::nullopt;
  LibraryFolders folders;
  if (!library_depth) {
    folders.Add(std::string(root), std::string(root));
    return folders;
  }
  for (const fs::path& folder : ListSubfolders(fs::path(root))) folders.Add(folder.filename().string(), folder.string());
  for (const fs::path& file : ListFiles(fs::path(root))) {
    // The text may stand anywhere in the name: "Disks.TXT.bak" is read as a list too.
    if (ToLowerAscii(file.filename().string()).find(".txt") == std::string::npos) continue;
    std::ifstream list(file);
    std::string line;
    while (std::getline(list, line)) {
      // getline takes off only the line feed; a carriage return left behind would become part of
      // the folder's name.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::error_code error;
      // With the error code, a folder that cannot be looked at goes on to the branch below and
      // does not throw.
      if (!line.empty() && fs::is_directory(fs::path(line), error)) {
        folders.Add(line, line, file.string());
      } else if (line.starts_with('/')) {
        folders.AddMissing(line);
      }
    }
  }
  // Missing folders alone still give a result, so an unplugged disk is told apart from a root that
  // names nothing.
  if (folders.Entries().empty() && folders.Missing().empty()) return std::nullopt;
  return folders;
}

}  // namespace kvo::maintenance
