#pragma once

// Phase 2 of the reconcile run, "2. Remove Duplicates": every album whose
// CDJID more than one Albums row holds is deleted with all tracks of that
// CDJID; the track count of every own album (Player 1001) and the number of
// every own track become 0, the marks that the folder reconciliation sweeps;
// own tracks without a sound file are deleted. The values the marks replace
// are kept aside in `marks`. One transaction: a crash leaves the phase done
// or not begun.

namespace kvo::maintenance {

class LibraryForm;
class ReconcileMarks;

// Each of the four steps logs its own failure and the next one runs. Never
// throws (but RunStopped).
void RemoveDuplicates(LibraryForm& form, ReconcileMarks& marks);

}  // namespace kvo::maintenance
