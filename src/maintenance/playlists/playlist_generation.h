#pragma once

// Phase 9 of the reconcile run: the library's tracks as entries of the
// generation, then one .pla playlist per genre and one per artist, split into
// continuation files, each recorded in table Playlists.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/playlists/generation_tracks.h"

namespace kvo::maintenance {

class GeneratedPlaylists;
class LibraryForm;
struct PhaseState;

// Orders group names so that equal texts stand together: without letter
// case, then exactly.
bool GroupNameBefore(const std::string& a, const std::string& b);

// A track that the generation lists: its texts are views of the tracks read
// and of the download table, which outlive it.
struct GenerationEntry {
  std::string_view cdjid;
  std::string_view artist;
  std::string_view genre;  // of the artist in the download table
  std::int32_t track = 0;
  std::int32_t random = 0;
};

// Writes entries as track playlists grouped by a text field (genre or
// artist): sorts the entries in place by that field, then by random, keeping
// the order of equal entries; a group is a run of entries whose field holds
// exactly the same, non-empty text. `begin` starts a group and says whether it
// writes; `between` runs before every entry after the first with the previous
// entry's group name. Each entry of a writing group gives the line CDJID, one
// space and track - 1, split into continuation files.
void WriteTrackGroups(std::vector<GenerationEntry>& entries, std::string_view GenerationEntry::*field,
                      GeneratedPlaylists& playlists, const std::function<bool(std::string_view)>& begin,
                      const std::function<void(std::string_view)>& between = {});

// The phase. Once it has written the new playlists (not when it was
// aborted), removes the files of `shared.regenerated_playlists` that it did
// not write again. Traps its own errors ("Generate New Playlists Error:");
// never throws. Releases the playlist work set of the earlier phases when it ends.
void CreateNewPlaylists(LibraryForm& form, PhaseState& shared);

}  // namespace kvo::maintenance
