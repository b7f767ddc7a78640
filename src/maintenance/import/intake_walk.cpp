/*
 * Walks the intake folder depth first and collects its .mp3 files together with the artist and
 * album their place implies. One walker object carries the result list and the set of folders
 * already seen through the recursion, and gives the list away at the end, so it serves a single
 * walk.
 */
#include "maintenance/import/intake_walk.h"

#include <sys/stat.h>

#include <set>
#include <utility>

#include "maintenance/folders/folder_listing.h"
#include "maintenance/window/logger.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kUnknown = "Unknown";

class IntakeWalk {
 public:
  explicit IntakeWalk(Logger& log) : log_(log) {}

  std::vector<IntakeEntry> Walk(const fs::path& intake) {
    // Marks the intake folder itself as seen, so that a link below it leading back here is
    // refused.
    FirstVisit(intake);
    ErrorTrap trap(log_, "AddFilesToLibrary");
    std::vector<fs::path> files;
    // The list is declared outside the trapped step, so a listing that fails leaves it empty and
    // the walk carries on with the subfolders.
    trap.Line(40, [&] { files = ListFiles(intake); });
    AddMusic(std::string(kUnknown), std::string(kUnknown), files);
    std::vector<fs::path> folders;
    trap.Line(50, [&] { folders = ListSubfolders(intake); });
    for (const fs::path& folder : folders) Folder(folder.filename().string(), std::string(kUnknown), folder);
    return std::move(found_);
  }

 private:
  void Folder(const std::string& artist, const std::string& album, const fs::path& folder) {
    if (!FirstVisit(folder)) {
      log_.LogNote("kvoMusic", "AddFiles skipped the folder " + folder.string() +
                                   ": it leads to a folder the import has walked already");
      return;
    }
    ErrorTrap trap(log_, "AddFolder");
    std::vector<fs::path> files;
    trap.Line(10, [&] { files = ListFiles(folder); });
    AddMusic(artist, album, files);
    std::vector<fs::path> folders;
    trap.Line(20, [&] { folders = ListSubfolders(folder); });
    // The artist stays that of the top subfolder while the album follows the innermost folder: a
    // file in A/B/C gets A/C.
    for (const fs::path& sub : folders) Folder(artist, sub.filename().string(), sub);
  }

  void AddMusic(const std::string& artist, const std::string& album, const std::vector<fs::path>& files) {
    for (const fs::path& file : files) {
      if (HasExtension(file, ".mp3")) found_.push_back({artist, album, file});
    }
  }

  // False when the folder (the one a link leads to) was visited before. A
  // folder that cannot be looked at counts as new: its listing reports it.
  bool FirstVisit(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return true;
    // Inode numbers repeat across file systems, hence the pair with the device. As stat follows
    // links, a link and its target give the same pair, and the second insertion reports false.
    return visited_.emplace(info.st_dev, info.st_ino).second;
  }

  Logger& log_;
  std::set<std::pair<dev_t, ino_t>> visited_;
  std::vector<IntakeEntry> found_;
};

}  // namespace

std::vector<IntakeEntry> WalkIntake(Logger& log, const fs::path& intake) { return IntakeWalk(log).Walk(intake); }

}  // namespace kvo::maintenance
