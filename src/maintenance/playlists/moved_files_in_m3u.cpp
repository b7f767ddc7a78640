/*
 * Builds one map from old path to new path, then passes each .m3u file of the folder through it:
 * the lines are read, matched whole against the map, and written back only if at least one was
 * replaced.
 */
#include "maintenance/playlists/moved_files_in_m3u.h"

#include <string>
#include <unordered_map>

#include "maintenance/folders/folder_listing.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/playlists/playlist_files.h"
#include "maintenance/run/library_form.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

void FollowMovedFilesInM3u(LibraryForm& form, const std::vector<MovedFile>& moved) {
  if (moved.empty()) return;
  Logger& log = form.Log();
  ErrorTrap trap(log, "Refresh Playlist Error:");
  std::unordered_map<std::string, std::string> new_path;
  // When an old path occurs twice, the later entry wins.
  for (const MovedFile& file : moved) new_path[file.from] = file.to;
  const std::optional<std::vector<fs::path>> files = FilesIfListed(SettingFolder(form.Settings().gPlayListPath2));
  if (!files) return;
  for (const fs::path& file : *files) {
    if (!HasExtension(file, ".m3u")) continue;
    trap.Line(60, [&] {
      std::vector<std::string> lines = ReadTextLines(file);
      int followed = 0;
      for (std::string& line : lines) {
        // Each line is looked up once: with moves A to B and B to C, a line A becomes B, not C.
        const auto found = new_path.find(line);
        if (found == new_path.end()) continue;
        line = found->second;
        ++followed;
      }
      if (followed == 0) return;
      WriteTextLines(file, lines);
      log.LogNote("kvoMusic", "Playlist " + file.filename().string() + ": " + std::to_string(followed) +
                                  " entries follow their files to new paths");
    });
  }
}

}  // namespace kvo::maintenance
