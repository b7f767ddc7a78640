#include "maintenance/phase_state/library_roads.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "maintenance/folders/library_folders.h"
#include "maintenance/folders/music_folder_listing.h"
#include "maintenance/read_ahead/music_folder_scan.h"
#include "maintenance/settings/run_settings.h"
#include "maintenance/window/logger.h"

namespace kvo::maintenance {
namespace {

using Identity = std::pair<dev_t, ino_t>;

// The folder a road leads to (links followed); nothing when it cannot be looked at.
std::optional<Identity> FolderAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

// True when the road is the folder's own name: neither a link nor the root of a mount.
bool IsPlainRoad(const std::string& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) != 0) return false;
  if (S_ISLNK(info.stx_mode)) return false;
  return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 || (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0;
}

class RoadFinder {
 public:
  RoadFinder(Logger& log, std::unordered_set<std::string>& passed_over) : log_(log), passed_over_(passed_over) {}

  // Walks the first road of each library folder, in order.
  std::vector<std::string> FirstRoads(const std::vector<std::string>& roads, std::string_view kind,
                                      std::unordered_set<std::string>& passed_over) {
    std::vector<std::string> walked;
    for (const std::string& road : roads) {
      const std::optional<Identity> folder = FolderAt(road);
      if (!folder) {
        walked.push_back(road);  // left to the walk
        continue;
      }
      if (const auto met = walked_.find(*folder); met != walked_.end()) {
        if (passed_over.insert(road).second) Note(road, met->second, kind);
        continue;
      }
      walked_.emplace(*folder, road);
      walked.push_back(road);
    }
    return walked;
  }

  // Of the roads (in walk order) that reach one folder not met before, walks
  // the first plain one, else the first.
  std::vector<std::string> PlainRoads(const std::vector<std::string>& roads) {
    std::map<Identity, std::vector<std::size_t>> reaching;  // new folders: the roads that reach each
    std::vector<std::optional<Identity>> folders;
    folders.reserve(roads.size());
    for (std::size_t n = 0; n < roads.size(); ++n) {
      folders.push_back(FolderAt(roads[n]));
      if (folders.back() && !walked_.contains(*folders.back())) reaching[*folders.back()].push_back(n);
    }
    for (const auto& [folder, those] : reaching) {
      std::size_t chosen = those.front();
      if (those.size() > 1) {
        for (const std::size_t n : those) {
          if (IsPlainRoad(roads[n])) {
            chosen = n;
            break;
          }
        }
      }
      walked_.emplace(folder, roads[chosen]);
    }
    std::vector<std::string> walked;
    for (std::size_t n = 0; n < roads.size(); ++n) {
      if (!folders[n]) {
        walked.push_back(roads[n]);  // left to the walk
        continue;
      }
      const std::string& road = walked_.at(*folders[n]);
      if (road == roads[n]) {
        walked.push_back(roads[n]);
      } else {
        PassOver(roads[n], road, "folder");
      }
    }
    return walked;
  }

 private:
  void PassOver(const std::string& road, const std::string& walked, std::string_view kind) {
    if (passed_over_.insert(road).second) Note(road, walked, kind);
  }
  void Note(const std::string& road, const std::string& walked, std::string_view kind) {
    log_.LogNote("kvoMusic", "Reconcile: the " + std::string(kind) + " " + road + " is " + walked +
                                 " by another path: its files are taken once");
  }

  Logger& log_;
  std::unordered_set<std::string>& passed_over_;
  std::map<Identity, std::string> walked_;  // each folder met: the road walked to it
};

// The paths of the storable subfolders of each folder, in walk order (none
// for a folder that cannot be listed), but those `left_out` names.
template <class LeftOut>
std::vector<std::string> SubfolderRoads(MusicFolderScan& scan, const std::vector<std::string>& folders,
                                        LeftOut&& left_out) {
  std::vector<std::string> roads;
  for (const std::string& folder : folders) {
    try {
      for (ListedFolder& subfolder : scan.Subfolders(nullptr, folder)) {
        if (!left_out(subfolder.name)) roads.push_back(std::move(subfolder.path));
      }
    } catch (const std::exception&) {
      // Reported by the walk.
    }
  }
  return roads;
}

// The folders a walk of each library folder reaches as its artist folders
// (those not excluded) and their album folders: the library folder whose walk
// reaches each first.
std::map<Identity, std::string> InnerFolders(MusicFolderScan& scan, const std::vector<std::string>& library,
                                             const RunSettings& settings) {
  std::map<Identity, std::string> inner;
  for (const std::string& folder : library) {
    const std::vector<std::string> artists = SubfolderRoads(
        scan, {folder}, [&](std::string_view artist) { return IsExcludedArtist(settings, artist); });
    std::vector<std::string> roads = SubfolderRoads(scan, artists, [](std::string_view) { return false; });
    roads.insert(roads.begin(), artists.begin(), artists.end());
    for (const std::string& road : roads) {
      if (const std::optional<Identity> at = FolderAt(road)) inner.emplace(*at, folder);
    }
  }
  return inner;
}

}  // namespace

LibraryRoads LibraryRoads::Find(Logger& log, MusicFolderScan& scan, const LibraryFolders* folders,
                                const RunSettings& settings) {
  LibraryRoads roads;
  if (folders == nullptr) return roads;
  RoadFinder finder(log, roads.passed_over_);
  std::vector<std::string> library;
  for (const LibraryFolder& folder : folders->Entries()) library.push_back(folder.path);
  if (!settings.mFlatStructure) {
    // A listed folder that another library folder's walk reaches is walked
    // there, in its place among the artists and albums, once.
    const std::map<Identity, std::string> inner = InnerFolders(scan, library, settings);
    for (const LibraryFolder& folder : folders->Entries()) {
      const std::optional<Identity> at = folder.listed ? FolderAt(folder.path) : std::nullopt;
      const auto met = at ? inner.find(*at) : inner.end();
      if (met == inner.end() || met->second == folder.path) continue;
      if (!roads.passed_over_libraries_.insert(folder.path).second) continue;
      std::erase(library, folder.path);
      log.LogNote("kvoMusic", "Reconcile: the line \"" + folder.key + "\" of " + folder.list_file +
                                  " names a folder inside the library folder " + met->second +
                                  ": it is walked there, once");
    }
  }
  library = finder.FirstRoads(library, "library folder", roads.passed_over_libraries_);
  if (settings.mFlatStructure) return roads;
  const std::vector<std::string> artists = finder.PlainRoads(
      SubfolderRoads(scan, library, [&](std::string_view artist) { return IsExcludedArtist(settings, artist); }));
  finder.PlainRoads(SubfolderRoads(scan, artists, [](std::string_view) { return false; }));
  return roads;
}

}  // namespace kvo::maintenance
