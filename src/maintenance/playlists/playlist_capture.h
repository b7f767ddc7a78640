#pragma once

namespace kvo::maintenance {

class LibraryForm;
struct PhaseState;

// Phase 1 of the reconcile run. Notes the files of the genre and artist
// playlists that phase 9 writes again (only files inside the playlist folder)
// in `shared.regenerated_playlists`: they stay until phase 9 has written the
// new set, so that a run that stops before it keeps them. Then records every
// entry of the playlist folder's other files that names an existing track in
// the playlist work set, one row per track and file. Traps its own errors
// ("Capture Playlists Error:"); never throws.
void CapturePlaylists(LibraryForm& form, PhaseState& shared);

}  // namespace kvo::maintenance
