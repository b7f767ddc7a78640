#pragma once

// A playlist is read whole before a load touches any player: a file that is
// missing, cannot be read or holds nothing to play is refused with the
// reason, and what plays plays on.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo {

// The error number of a playlist file that cannot be read ("Permission denied").
inline constexpr std::int32_t kErrPermissionDenied = 70;

// A playlist file as a load read it.
struct PlaylistRead {
  std::string file_name;  // its name in its folder, in the letter case found there
  std::string text;       // the whole file
};

// Whether an item line of a playlist names something the player can play.
using PlaylistItemCheck = std::function<bool(std::string_view item)>;

// The item lines of a playlist's text: every line that is not blank, not a
// "#" line (the .m3u header and its track lines) and not the jukebox's
// "CDJ Playlist V1.1" header, trimmed of blanks.
std::vector<std::string_view> PlaylistItems(std::string_view text);

// Reads the playlist `file_name` of `folder` whole: the file of that name, or
// else the one whose name equals it without regard to letter case (the first
// in name order when several do), so "party.m3u" finds "Party.m3u". Throws
// VbError naming the file and why, ending "; nothing was loaded": "is
// missing" (kErrFileNotFound), "cannot be read: <cause>"
// (kErrPermissionDenied), "holds nothing to play" (kErrInvalidCall) when no
// item line passes `plays` (every item passes when it is empty).
PlaylistRead ReadPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                            const PlaylistItemCheck& plays = {});

}  // namespace kvo
