#pragma once

// Phase 9 of the reconcile run: the library's tracks into the playlist work
// set, then one .pla playlist per genre and one per artist, split into
// continuation files, each recorded in table Playlists.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvo::maintenance {

class GeneratedPlaylists;
class LibraryForm;

// One Tracks row as the generation reads it.
struct GenerationTrack {
  std::string cdjid;
  std::string artist;
  std::optional<std::int64_t> track;
  std::optional<std::string> title;
};

// The library's tracks by artist (the folded name), in table order.
using TracksByArtist = std::map<std::string, std::vector<GenerationTrack>>;

// The phase. Traps its own errors ("Generate New Playlists Error:"); never
// throws. Releases the work set when it ends.
void CreateNewPlaylists(LibraryForm& form);

}  // namespace kvo::maintenance
