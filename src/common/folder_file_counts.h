#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "common/folder_watch.h"

namespace kvo {

// The files (not folders) in folders, each counted again only when its
// folder's change notifications say something in it changed since the last
// count (at each ask, where it cannot be watched); none for an empty folder
// name. A folder that cannot be read throws on the first ask that finds it
// so and counts none quietly until it is read again. One owner thread.
class FolderFileCounts {
 public:
  // The watch of a folder counted for the first time joins `watches` (a
  // lone watch without). Throws std::filesystem::filesystem_error as said.
  std::int32_t Count(const std::string& folder, FolderWatchSet* watches);

 private:
  struct Counted {
    FolderWatch watch;
    std::int32_t count = 0;
  };
  std::map<std::string, Counted> counted_;
  std::set<std::string> unreadable_;
};

}  // namespace kvo
