/*
 * Keeps a file count for each folder beside a watch on it, and lists the folder again only when
 * the watch has news or is not watching.
 */
#include "common/folder_file_counts.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace kvo {

std::int32_t FolderFileCounts::Count(const std::string& folder, FolderWatchSet* watches) {
  if (folder.empty()) return 0;
  const auto known = counted_.find(folder);
  if (known != counted_.end() && known->second.watch.Watching() && !known->second.watch.Take().Any()) {
    return known->second.count;
  }
  // Watching before the listing: a change meanwhile is told next time.
  Counted fresh{FolderWatch(folder, watches)};
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    if (!unreadable_.insert(folder).second) return 0;
    throw std::filesystem::filesystem_error("directory iterator cannot open directory", folder, error);
  }
  unreadable_.erase(folder);
  for (const auto& entry : entries) {
    // Follows links, so a link to a folder is not counted.
    if (!entry.is_directory()) ++fresh.count;
  }
  const std::int32_t count = fresh.count;
  // The new watch was made before the old one is dropped here, so a descriptor they share stays.
  counted_.insert_or_assign(folder, std::move(fresh));
  return count;
}

}  // namespace kvo
