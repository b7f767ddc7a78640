#pragma once

// Phase 4 of the reconcile run, "4. Add Folder Tracks to Library": the own
// albums and their tracks are brought in line with the music files of the
// library folders (artist/album layout, or the flat layout of setting
// FlatStructure), then the own tracks and albums that no file accounted for
// (still marked 0 by the duplicate removal, or tracks whose files lie outside
// every library folder) are deleted. With LibraryDepthOption, a subfolder of
// LibraryRoot that held tracks and is gone is logged, naming it. When the
// walk is aborted, could not read every folder, was given a listed library
// folder that is missing or cannot be looked at, found gone a subfolder that
// was a disk of its own when last seen (library_mounts.h), or met a library
// folder without a music file that held tracks at the last run (an unmounted
// disk, a share not connected yet: logged, naming the folder; a new empty
// folder holds nothing back), nothing is deleted and the marks are put back.
// Writes go in batches of whole albums: an abort or a crash leaves every
// album either done or as it was. Only values that differ from the stored
// ones are written.

namespace kvo::maintenance {

class LibraryForm;
struct PhaseState;

// Never throws (but RunStopped); failures are logged and the walk goes on.
void RefreshDatabase(LibraryForm& form, PhaseState& shared);

}  // namespace kvo::maintenance
