#pragma once

// What the phases of one reconcile run share, and what is read ahead for
// them: the music folders as this run has read them, the reconcile marks (set
// by the duplicate removal, swept by the folder reconciliation), the library's
// tracks as the folder reconciliation read them (with the database's stamp
// of that reading, for the download table's upkeep), and the tag check's tracks
// read ahead. LibraryForm owns it and hands it to each
// step it runs.
//
// Threads: used from the run's thread only. The read aheads it holds work on
// threads of their own, into places of their own, and hand over what they
// read when the run's thread takes it (MusicFolderScan::Files,
// TrackTagsAhead::Take); their destructors wait for
// their threads.

#include <optional>

#include "maintenance/read_ahead/library_tracks.h"
#include "maintenance/read_ahead/music_folder_scan.h"
#include "maintenance/read_ahead/track_tags_ahead.h"
#include "maintenance/reconcile/reconcile_marks.h"

namespace kvo::maintenance {

struct PhaseState {
  ReconcileMarks marks;
  MusicFolderScan scan;
  // The library's tracks with their albums as the folder reconciliation read
  // them, for the download table's upkeep.
  std::optional<LibraryTracks> library_tracks;
  // The tag check's tracks read ahead while the phases before it run (none
  // when the run makes no tag check).
  std::optional<TrackTagsAhead> track_tags;

  // Stops what is read ahead and forgets everything read (the marks stay).
  void Clear() noexcept {
    track_tags.reset();
    library_tracks.reset();
    scan.Clear();
  }
};

}  // namespace kvo::maintenance
