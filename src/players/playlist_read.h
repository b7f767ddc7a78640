#pragma once

// A playlist is found and read before a load touches any player: a file that
// is missing, cannot be read or holds nothing to play is refused with the
// reason, and what plays plays on. The check of a load opens the file
// (PlaylistFile) and reads no more of a long one than it needs to find an
// item that plays; the kind that loads it is handed that file, whose rest
// is read once, by its background read, so the thread that checks a load
// reads a block or two of it whatever its length.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "common/playlist_file.h"

namespace kvo {

// A playlist file as a load found it; its text is read once (PlaylistFile).
struct PlaylistFound {
  std::string file_name;               // its name in its folder, in the letter case found there
  std::shared_ptr<PlaylistFile> file;  // null only where this computer cannot look (PlaylistFileToLoad)
  // The check of its items that is still to be made (CheckTheRest), when the
  // load looked at its beginning only (FindPlaylistIn's `checked_here`) and
  // found no item that plays there: the slot's door makes it apart from the
  // host thread. Empty: the check is done.
  PlaylistItemCheck rest_to_check;
};

// How much of a playlist a load's check on the host thread looks at
// (FindPlaylistIn's `checked_here`): the first items of a list that plays
// are looked at, and a long one's rest, when none of them plays, apart.
inline constexpr std::size_t kCheckedOnTheHostThread = 64 * 1024;

// A playlist file as a load read it.
struct PlaylistRead {
  std::string file_name;                    // its name in its folder, in the letter case found there
  std::shared_ptr<const std::string> text;  // the whole file (never null)
};

// Finds the playlist `file_name` of `folder` as ReadPlaylistIn, and reads of
// it only as much as the check of its items needs (a file that is not a
// regular one is read whole), or at most about `checked_here` bytes of it:
// a file with no item that plays there whose rest goes on is found with its
// rest to check (PlaylistFound::rest_to_check). It throws as ReadPlaylistIn;
// its file is the one a kind that loads it is handed.
PlaylistFound FindPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                             const PlaylistItemCheck& plays = {},
                             std::size_t checked_here = std::numeric_limits<std::size_t>::max());

// Checks the rest of a playlist found with its rest to check: throws as
// ReadPlaylistIn when no item of it plays (or it cannot be read). Any thread.
void CheckTheRest(const PlaylistFound& found);

// Reads the playlist `file_name` of `folder` whole: the file of that name, or
// else the one whose name equals it without regard to letter case (the first
// in name order when several do), so "party.m3u" finds "Party.m3u". Throws
// VbError naming the file and why, ending "; nothing was loaded": "is
// missing" (kErrFileNotFound), "cannot be read: <cause>"
// (kErrPermissionDenied), "holds nothing to play" (kErrInvalidCall) when no
// item line passes `plays` (every item passes when it is empty).
// Any thread.
PlaylistRead ReadPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                            const PlaylistItemCheck& plays = {});

}  // namespace kvo
