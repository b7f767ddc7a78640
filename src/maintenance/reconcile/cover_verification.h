#pragma once

// Reconcile phase 10: the album covers. The cover images of the cover folder
// and of the library's album folders are listed; every album's ImageFile is
// checked against the list (pointed at the listed file, or cleared when its
// cover is not there), and each listed cover that no album names and whose
// name has the form "artist - album.ext" becomes the cover of that album when
// it has none. Each cover that cannot be placed is reported in the log.

namespace kvo::maintenance {

class LibraryForm;
struct PhaseState;

// The phase (RefreshAlbumCovers). Failures are logged ("Refresh Album Covers
// Error:") and the phase goes on; Abort stops it between its steps.
void RefreshAlbumCovers(LibraryForm& form, PhaseState& shared);

}  // namespace kvo::maintenance
