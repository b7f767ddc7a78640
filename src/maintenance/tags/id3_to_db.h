#pragma once

// The ID3Update mode: the tag values that the last ID3 verification recorded
// in SpinnerID3Differences are taken as the truth and written into the
// library database, in the order of the rows' artists: a "Genre" row into the
// download table, a "Track" row as the track's number, a "Comment" row (a
// length) as the track's minutes and seconds. Other rows change nothing; the
// rows themselves are only read. A failing row ends the pass; what was saved
// before stays.

namespace kvo::maintenance {

class LibraryForm;

// Never throws (but RunStopped).
void UpdateDBfromID3(LibraryForm& form);

}  // namespace kvo::maintenance
