#pragma once

namespace kvo::maintenance {

class LibraryForm;

// Phase 1 of the reconcile run. Deletes the files of the genre and artist
// playlists that phase 9 writes again (only files inside the playlist
// folder), then records every entry of the playlist folder's files that names
// an existing track in the playlist work set, one row per track and file.
// Traps its own errors ("Capture Playlists Error:"); never throws.
void CapturePlaylists(LibraryForm& form);

}  // namespace kvo::maintenance
