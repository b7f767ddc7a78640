#pragma once

// Upkeep of the download table (Spinner) and its artist table
// (SpinnerArtist) from the library tables: reconcile phase 5 gives every
// library track without a download row one, phase 7 gives every album artist
// without an artist row one. RefreshSpinner removes download rows that no
// library file backs and merges duplicates; no mode runs it.
//
// Rows are matched by artist, album and song as the database compares text
// (without ASCII case), a null part matching null or the empty text. Each
// operation shows its step, lets pending events run and returns when Abort
// was pressed; failures are logged with the operation's message and the
// operation goes on.

namespace kvo::maintenance {

class LibraryForm;
struct PhaseState;

// Phase 5. Logs "Populate Spininer Tracks Error:".
void PopulateSpinnerTracks(LibraryForm& form, PhaseState& shared);

// Phase 7. Logs "Populate Spinner Artist Error:".
void PopulateSpinnerArtist(LibraryForm& form);

// Logs "Refresh Spinner Error:".
void RefreshSpinner(LibraryForm& form);

}  // namespace kvo::maintenance
