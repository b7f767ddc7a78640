#pragma once

// The MakeRemote mode: the paths stored in the library database (album
// covers, track files, .pla and .m3u playlist folders) are moved over to the
// "drive" of the folder setting each belongs to, so that a library moved to
// another disk or share is repointed in one run. The drive of a path is its
// first component ("/srv" of "/srv/music/x.mp3"), or, for a path naming
// another computer, the computer and share ("//nas/music" of
// "//nas/music/x.mp3"); text from elsewhere may use "\" as the separator.

#include <string>
#include <string_view>

namespace kvo::maintenance {

class LibraryForm;

// The drive part of a path; empty when it has none: a path without a
// separator after its first component ("/srv", "x.mp3"), or a network path
// without a share and a separator after it ("//nas/music").
std::string GetDrive(std::string_view path);

// The path with its drive part (compared exactly) replaced by `drive`; the
// path unchanged when it has no drive part. Only the leading drive is
// replaced: the same text further on in the path is a folder name.
std::string ReplaceDrive(std::string_view drive, std::string_view path);

// Rewrites, step by step, Albums.ImageFile (cover folder), Tracks.SoundFile
// (library root), the FilePath of "pla" playlists (.pla folder) and of "m3u"
// playlists (second playlist folder). A step whose folder setting has no drive
// is skipped; Abort stops before the next step. A failure ends the mode with
// the host log line "MakeRemote"; rows saved before it stay rewritten.
void MakeRemote(LibraryForm& form);

}  // namespace kvo::maintenance
