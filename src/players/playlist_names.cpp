#include "players/playlist_names.h"

#include "common/path_text.h"
#include "common/text.h"
#include "common/vb_error.h"
#include "players/player.h"
#include "players/player_services.h"

namespace kvo {

bool IsSafePlaylistName(std::string_view name) noexcept { return IsSafePathName(name); }

std::string PrintableName(std::string_view name) {
  std::string printable(name);
  for (char& c : printable) {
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

std::optional<std::string> PlaylistFileIn(const std::filesystem::path& folder, const std::string& file_name) {
  std::error_code error;
  if (std::filesystem::is_regular_file(folder / file_name, error)) return file_name;
  const std::string wanted = ToLowerAscii(file_name);
  std::optional<std::string> found;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (ToLowerAscii(name) != wanted || (found && *found < name)) continue;
    std::error_code kind_error;
    if (entry->is_regular_file(kind_error)) found = name;
  }
  return found;
}

std::string PlaylistFileToLoad(std::string_view folder, std::string_view local_computer, const std::string& file_name) {
  const std::string local = LocalFormOfPath(folder, local_computer);
  std::error_code error;
  if (local.empty() || NetworkPathComputer(local) || !std::filesystem::is_directory(local, error)) return file_name;
  if (std::optional<std::string> found = PlaylistFileIn(local, file_name)) return *found;
  throw VbError(kErrFileNotFound, "the playlist file " + (std::filesystem::path(local) / file_name).string() +
                                      " is missing; nothing was loaded");
}

}  // namespace kvo
