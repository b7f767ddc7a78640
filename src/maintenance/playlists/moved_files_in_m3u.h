#pragma once

// The .m3u playlists follow the files the folder reconciliation found at new
// paths: in every .m3u file of the second playlist folder, a line that names
// a moved file's old path names its new path. A changed file is written
// beside and moved over the old one, with one log line.

#include <vector>

namespace kvo::maintenance {

class LibraryForm;
struct MovedFile;

// Traps its own errors ("Refresh Playlist Error:"); never throws.
void FollowMovedFilesInM3u(LibraryForm& form, const std::vector<MovedFile>& moved);

}  // namespace kvo::maintenance
