#pragma once

// Phase 9 of the reconcile run: the library's tracks into the playlist work
// set, then one .pla playlist per genre and one per artist, split into
// continuation files, each recorded in table Playlists.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/generation_tracks.h"
#include "maintenance/playlist_work_set.h"

namespace kvo::maintenance {

class GeneratedPlaylists;
class LibraryForm;

// Orders group names so that equal texts stand together: without letter
// case, then exactly.
bool GroupNameBefore(const std::string& a, const std::string& b);

// Writes work-set rows as track playlists grouped by a text field (Genre or
// Artist): sorts the rows by that field, then by Random; a group is a run of
// rows whose field holds exactly the same, non-empty text. `begin` starts a
// group and says whether it writes; `between` runs before every row after the
// first with the previous row's group name. Each row of a writing group gives
// the entry CDJID, one space and Track - 1, split into continuation files.
void WriteTrackGroups(PlaylistWorkSet& work_set, std::optional<std::string> PlaylistWorkRow::*field,
                      GeneratedPlaylists& playlists, const std::function<bool(const std::string&)>& begin,
                      const std::function<void(const std::string&)>& between = {});

// The phase. Traps its own errors ("Generate New Playlists Error:"); never
// throws. Releases the work set when it ends.
void CreateNewPlaylists(LibraryForm& form);

}  // namespace kvo::maintenance
