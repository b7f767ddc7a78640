#pragma once

// The tracks a playlist names are looked for before a load touches any
// player: a playlist none of whose tracks is there (its music disk not
// mounted, its files moved) is refused as one that holds nothing to play,
// and what plays plays on. A kind's load asks here which of its items play;
// where this computer cannot see the tracks (a slot on another computer),
// that computer's server asks so when it loads.

#include <filesystem>

#include "common/playlist_file.h"
#include "players/player.h"

namespace kvo {

// An item of a .m3u playlist in `folder` names a track that can be played
// here: a file that is there (a relative path is the folder's), or one this
// computer cannot look for (an address, a file of another computer), which
// is its player's to judge. A directory, or a file that is not there, is
// not. The items under a folder found missing are answered without a look.
PlaylistItemCheck TrackFilesThere(std::filesystem::path folder);

// Which items of a playlist in `folder` a player of `type` on this computer
// plays: Winamp, the media player and SliMP3 play the files the items name
// (TrackFilesThere); the user script and the sibling plug-in judge their own,
// and a jukebox plays the albums of its library (its own check).
PlaylistItemCheck TracksItPlays(PlayerType type, const std::filesystem::path& folder);

}  // namespace kvo
