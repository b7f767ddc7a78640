#pragma once

// The roads by which the walks of one run reach the music folders: each
// folder (by device and inode) is walked once, whatever reaches it again (a
// symbolic link, a bind mount, a list line naming a folder met already), so
// that its files have one row each and are never renamed after another
// road's artist. The library folders are taken in their order, the first
// road to each walked. Inside them, level by level (the artist folders that
// are not excluded, then the album folders of the artists walked), of the
// roads that reach one folder the first that is neither a link nor the root
// of a mount is walked, else the first of all: the folder's own name, however
// the roads are named. A folder reached again on a lower level (a link back
// up the tree) is passed over. A list file's line naming a folder that the
// walk of another library folder reaches as one of its artist or album
// folders is passed over as a library folder: the folder is walked there, in
// its place. Every road passed over is noted once, naming the road walked
// (a line, with its list file).

#include <string>
#include <string_view>
#include <unordered_set>

namespace kvo::maintenance {

class LibraryFolders;
class Logger;
class MusicFolderScan;
struct RunSettings;

class LibraryRoads {
 public:
  // Looks at the library folders (none when null) and, in the artist/album
  // layout, their artist and album folders as `scan` lists them. A folder
  // that cannot be listed or looked at is left to the walks, which report it.
  // Never throws but std::bad_alloc.
  static LibraryRoads Find(Logger& log, MusicFolderScan& scan, const LibraryFolders* folders,
                           const RunSettings& settings);

  // False when the folder at `path`, met by a walk inside a library folder,
  // is walked by another road.
  bool Walks(std::string_view path) const {
    return passed_over_.empty() || !passed_over_.contains(std::string(path));
  }
  // False when the library folder at `path` is walked by another road (or in
  // its place inside another library folder).
  bool WalksLibraryFolder(std::string_view path) const {
    return passed_over_libraries_.empty() || !passed_over_libraries_.contains(std::string(path));
  }

 private:
  std::unordered_set<std::string> passed_over_;
  std::unordered_set<std::string> passed_over_libraries_;
};

}  // namespace kvo::maintenance
