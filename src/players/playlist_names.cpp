/*
 * Screens playlist names before they become part of a path, and opens a named file when its folder
 * can be looked into from this computer.
 */
#include "players/playlist_names.h"

#include <filesystem>

#include "common/path_text.h"
#include "common/text.h"
#include "players/player.h"
#include "players/player_services.h"

namespace kvo {

bool IsSafePlaylistName(std::string_view name) noexcept { return IsSafePathName(name); }

std::string PrintableName(std::string_view name) {
  std::string printable(name);
  for (char& c : printable) {
    // Without the cast, a byte from 0x80 up could be a negative char, count as below 0x20 and turn
    // into "?".
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return printable;
}

bool AcceptPlaylistName(const Player& player, PlayerLog& log, std::string_view member, std::string_view name) {
  if (IsSafePlaylistName(name)) return true;
  log.WriteLog("kvoMusic", player.Name() + " " + std::string(member) + " refused the playlist name " +
                               PrintableName(name));
  return false;
}

PlaylistFound PlaylistFileToLoad(std::string_view folder, std::string_view local_computer, const std::string& file_name,
                                 const PlaylistItemCheck& plays, std::size_t checked_here) {
  const std::string local = LocalFormOfPath(folder, local_computer);
  std::error_code error;
  // Tested left to right, so the disk is asked only about a path that names no computer. The error
  // code makes a failed look count as no directory instead of throwing.
  if (local.empty() || NetworkPathComputer(local) || !std::filesystem::is_directory(local, error)) {
    return PlaylistFound{file_name, nullptr, {}};
  }
  return FindPlaylistIn(local, file_name, plays, checked_here);
}

}  // namespace kvo
