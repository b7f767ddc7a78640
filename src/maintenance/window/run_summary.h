#pragma once

// What a run changed, told when it ends: the albums and tracks the library
// gained, lost and renamed (the run compares the library as it read it at its
// start and at its end), the music files it copied into the library, renamed
// and deleted, the playlist files it deleted and the tags it wrote (counted
// where that happens).

#include <string>

namespace kvo::maintenance {

struct RunSummary {
  struct Rows {
    int added = 0;
    int removed = 0;
    int renamed = 0;
  };
  Rows albums;
  Rows tracks;
  int files_copied = 0;  // music files
  int files_renamed = 0;
  int files_deleted = 0;
  int playlists_deleted = 0;  // .pla and .m3u files
  int tags_written = 0;

  // "albums: 2 added, 0 removed, 0 renamed; tracks: ...; music files: 0
  // copied, 1 renamed, 2 deleted; playlist files: 1 deleted; tags: 12 written".
  std::string Text() const;
};

}  // namespace kvo::maintenance
