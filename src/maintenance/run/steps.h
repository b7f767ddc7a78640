#pragma once

// Every step a maintenance run can take, one row each, in the order of the
// window's step list (a row's index is its entry there): the ten phases of
// the reconcile run, then the seven modes that are one step each; after them
// the two steps that have no entry of their own, the download table's genres
// that main reads and the reconcile report. A row names the step, gives its
// caption and the function it runs. The run (LibraryForm) is handed its table:
// the program's is RunSteps() (steps/run_steps.h), tests hand one of their own.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace kvo::maintenance {

class LibraryForm;
struct PhaseState;

enum class Step : std::size_t {
  kCapturePlaylists,        // phase 1
  kRemoveDuplicates,        // phase 2
  kVerifyID3Tags,           // phase 3
  kRefreshDatabase,         // phase 4
  kPopulateSpinnerTracks,   // phase 5
  kCorrelateDownloadTable,  // phase 6: done by phase 5, nothing of its own runs
  kPopulateSpinnerArtist,   // phase 7
  kRefreshPlaylist,         // phase 8
  kCreateNewPlaylists,      // phase 9
  kRefreshAlbumCovers,      // phase 10
  kBuildAlbumPicker,        // the modes
  kPlaToM3u,
  kM3uToPla,
  kStoreID3,
  kUpdateDBfromID3,
  kMakeRemote,
  kAddFilesToLibrary,
  kPopulateGenre,  // no entry: read by main before the mode
  kOutputReconcileTable,
  kCount
};

// Runs the step with what the phases of the run share; an empty function
// runs nothing.
using StepFunction = std::function<void(LibraryForm& run, PhaseState& shared)>;

struct StepRow {
  std::string_view name;
  std::string_view caption;  // the step list's text (the item line's for the report)
  StepFunction run;
};

using StepTable = std::span<const StepRow>;

}  // namespace kvo::maintenance
