#pragma once

// Phase 2 of the reconcile run, "2. Remove Duplicates": every album whose
// CDJID more than one Albums row holds is deleted with all tracks of that
// CDJID; the track count of every own album (Player 1001) and the number of
// every own track are marked (the run's ReconcileMarks: the later phases see
// them as 0), the marks that the folder reconciliation sweeps; own tracks
// without a sound file are deleted. One transaction: a crash leaves the phase
// done or not begun.

namespace kvo::maintenance {

class LibraryForm;
struct PhaseState;

// Each of the four steps logs its own failure and the next one runs. Never
// throws (but RunStopped).
void RemoveDuplicates(LibraryForm& form, PhaseState& shared);

}  // namespace kvo::maintenance
