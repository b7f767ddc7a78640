#pragma once

// What the phases of one reconcile run share, and what is read ahead for
// them: the music folders as this run has read them, the reconcile marks (set
// by the duplicate removal, swept by the folder reconciliation) and the
// library's tracks as the folder reconciliation read them (with the
// database's stamp of that reading, for the download table's upkeep).
// LibraryForm owns it and hands it to each step it runs.
//
// Threads: used from the run's thread only. The folder scan reads ahead on
// threads of its own, into a place of its own, and hands over what it read
// when the run's thread asks for a folder (MusicFolderScan::Files); its
// destructor waits for its threads.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "maintenance/phase_state/library_roads.h"
#include "maintenance/phase_state/reconcile_marks.h"
#include "maintenance/read_ahead/library_rows.h"
#include "maintenance/read_ahead/library_tracks.h"
#include "maintenance/read_ahead/music_folder_scan.h"

namespace kvo::maintenance {

// A file whose track row took a new sound file (renamed in letter case, or
// moved with the library).
struct MovedFile {
  std::string from;
  std::string to;
};

struct PhaseState {
  // The library's albums and tracks, each table read once a run.
  LibraryRows library_rows;
  ReconcileMarks marks;
  MusicFolderScan scan;
  // The roads the walks take to the music folders, found by the first walk of the run.
  std::optional<LibraryRoads> roads;
  // The library's tracks with their albums as the folder reconciliation read
  // them, for the download table's upkeep.
  std::optional<LibraryTracks> library_tracks;
  // The files the folder reconciliation found at new paths, for the
  // playlists that name them by path.
  std::vector<MovedFile> moved_files;
  // The files of the generated playlists that the playlist generation writes
  // anew (the capture finds them, lexically normal): those it does not write
  // again are removed once it has written the new ones.
  std::set<std::filesystem::path> regenerated_playlists;
  // The tag check walked the whole library: the tag differences kept for a
  // report (kept_differences.h) are in this run's, once it reaches its end.
  bool tag_check_whole = false;

  // The roads to the music folders (LibraryRoads::Find), found when first asked for.
  const LibraryRoads& Roads(Logger& log, const LibraryFolders* folders, const RunSettings& settings) {
    if (!roads) roads = LibraryRoads::Find(log, scan, folders, settings);
    return *roads;
  }

  // Stops what is read ahead and forgets everything read (the marks stay).
  void Clear() noexcept {
    roads.reset();
    library_rows.Clear();
    library_tracks.reset();
    moved_files.clear();
    regenerated_playlists.clear();
    tag_check_whole = false;
    scan.Clear();
  }
};

}  // namespace kvo::maintenance
