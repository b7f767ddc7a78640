#pragma once

// Playlist names that players receive from pages, devices and scripts: a
// name becomes part of a path in the playlist folder, so one that would leave
// that folder is refused before any player acts on it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvo {

class Player;
class PlayerLog;

// A playlist name that stays inside its folder (no separator, no "..", no
// control character).
bool IsSafePlaylistName(std::string_view name) noexcept;

// The name for a log line: control characters shown as "?".
std::string PrintableName(std::string_view name);

// True for a safe name; otherwise logs "<player name> <member> refused the
// playlist name <name>" (source "kvoMusic") and answers false.
bool AcceptPlaylistName(const Player& player, PlayerLog& log, std::string_view member, std::string_view name);

// The name under which the playlist file `file_name` lies in `folder`: the
// name itself when that file is there, else the name of a file of the folder
// that equals it without regard to letter case (the first in name order when
// several do), so "party.m3u" finds "Party.m3u". Nullopt when there is none
// (or the folder cannot be read).
std::optional<std::string> PlaylistFileIn(const std::filesystem::path& folder, const std::string& file_name);

// The playlist file `file_name` as a player of this computer is to load it
// from the playlist folder `folder` (a setting: a network path naming this
// computer is its local path): its name as found there (PlaylistFileIn), or
// `file_name` itself where this computer cannot look into the folder (none
// set, another computer's, not there). Throws VbError kErrFileNotFound
// ("the playlist file <path> is missing; nothing was loaded") when the
// folder is there and the file is not.
std::string PlaylistFileToLoad(std::string_view folder, std::string_view local_computer, const std::string& file_name);

}  // namespace kvo
