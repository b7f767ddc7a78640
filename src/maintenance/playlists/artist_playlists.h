#pragma once

// The artist playlists of the playlist generation: one per artist with at
// least ArtistThreshold tracks (and at least one), either the artist's albums
// as whole-album entries (PlaylistByAlbumOption on; never split) or the
// artist's entries in random order, split like a genre playlist.

#include "maintenance/playlists/playlist_generation.h"

namespace kvo::maintenance {

class ErrorTrap;

void WriteArtistPlaylists(LibraryForm& form, const TracksByArtist& tracks, std::vector<GenerationEntry>& entries,
                          GeneratedPlaylists& playlists, ErrorTrap& trap);

}  // namespace kvo::maintenance
