#pragma once

// Which items of a jukebox playlist the jukebox can play: a .pla line names
// an album by its CDJID (its first word) and a track of it, and the jukebox
// plays only the albums of its library.

#include <string>

#include "players/playlist_read.h"

namespace kvo::cdj {

// An item plays when the library database `database` holds an album of the
// item's CDJID. Without a library that can be read (none set, a file that is
// no database) every item passes: only the jukebox could tell.
PlaylistItemCheck AlbumsOfLibrary(const std::string& database);

}  // namespace kvo::cdj
