#pragma once

namespace kvo::maintenance {

class LibraryForm;
struct PhaseState;

// Phase 8 of the reconcile run. Goes through every .pla file of the playlist
// folder and, line by line, removes entries that no longer name a track and
// repeated entries, and rewrites the number of every entry whose track has
// moved, following the tracks the capture recorded. Every change is logged; a
// changed file is written back, or deleted when no entry remains. Files that
// are not .pla files, files the capture could not read, and the generated
// playlists that phase 9 writes anew, are left alone.
// Traps its own errors ("Refresh Playlist Error:"); never throws. The phase
// then has the .m3u playlists follow the files found at new paths
// (moved_files_in_m3u.h).
void RefreshPlaylist(LibraryForm& form, PhaseState& shared);

}  // namespace kvo::maintenance
