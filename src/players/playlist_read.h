#pragma once

// A playlist is read whole before a load touches any player: a file that is
// missing, cannot be read or holds nothing to play is refused with the
// reason, and what plays plays on. The read is the load's one read of the
// file: the check of a load and the kind that loads it then share it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvo {

// The error number of a playlist file that cannot be read ("Permission denied").
inline constexpr std::int32_t kErrPermissionDenied = 70;

// A playlist file as a load read it.
struct PlaylistRead {
  std::string file_name;                    // its name in its folder, in the letter case found there
  std::shared_ptr<const std::string> text;  // the whole file (never null)
};

// Whether an item line of a playlist names something the player can play.
using PlaylistItemCheck = std::function<bool(std::string_view item)>;

// The item lines of a playlist's text: every line that is not blank, not a
// "#" line (the .m3u header and its track lines) and not the jukebox's
// "CDJ Playlist V1.1" header, trimmed of blanks.
std::vector<std::string_view> PlaylistItems(std::string_view text);

// Whether an item line of the text passes `plays` (each item asked in turn
// until one does; any item passes when it is empty).
bool AnyItemPlays(std::string_view text, const PlaylistItemCheck& plays);

// Reads the playlist `file_name` of `folder` whole: the file of that name, or
// else the one whose name equals it without regard to letter case (the first
// in name order when several do), so "party.m3u" finds "Party.m3u". Throws
// VbError naming the file and why, ending "; nothing was loaded": "is
// missing" (kErrFileNotFound), "cannot be read: <cause>"
// (kErrPermissionDenied), "holds nothing to play" (kErrInvalidCall) when no
// item line passes `plays` (every item passes when it is empty).
//
// The file is read once for a load: the text read last is kept, and a read
// of the same file while it is unchanged (its FileStamp) within
// kReadKeptFor gives that text again without reading the file, so a load
// checked before its kind loads it reads its file once however large it is.
// Any thread.
PlaylistRead ReadPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                            const PlaylistItemCheck& plays = {});

// How long a read is given again to a read of the same unchanged file.
inline constexpr std::chrono::seconds kReadKeptFor{10};

}  // namespace kvo
