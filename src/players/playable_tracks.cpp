#include "players/playable_tracks.h"

#include <string>
#include <utility>

#include "common/path_text.h"

namespace kvo {

PlaylistItemCheck TrackFilesThere(std::filesystem::path folder) {
  // The highest folder found missing: a list of a disk that is not mounted
  // names it again and again, and its items are answered without a look.
  return [folder = std::move(folder), missing = std::string()](std::string_view item) mutable {
    if (item.find("://") != std::string_view::npos || NetworkPathComputer(item)) return true;
    std::filesystem::path track(item);
    if (track.is_relative()) track = folder / track;
    const std::string& path = track.native();
    if (!missing.empty() && path.size() > missing.size() && path.starts_with(missing) && path[missing.size()] == '/') {
      return false;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(track, error);
    if (status.type() == std::filesystem::file_type::not_found) {
      std::filesystem::path gone = track.parent_path();
      std::error_code looked;
      if (!std::filesystem::exists(gone, looked) && !looked) {
        while (gone.has_relative_path() && !std::filesystem::exists(gone.parent_path(), looked) && !looked) {
          gone = gone.parent_path();
        }
        missing = gone.native();
      }
      return false;
    }
    // A file this computer may not look at is its player's to try.
    if (error) return true;
    return status.type() != std::filesystem::file_type::directory;
  };
}

PlaylistItemCheck TracksItPlays(PlayerType type, const std::filesystem::path& folder) {
  switch (type) {
    case PlayerType::Winamp:
    case PlayerType::WMP:
    case PlayerType::SliMP3: return TrackFilesThere(folder);
    case PlayerType::CDJ:
    case PlayerType::Audrey:
    case PlayerType::Custom: break;
  }
  return {};
}

}  // namespace kvo
