#pragma once

// The PlaToM3u mode: every .pla file of the .pla playlist folder becomes an
// .m3u playlist of the same name (".pla" turned into ".m3u") in the .m3u
// playlist folder, with the library's title, artist, length and sound file of
// each track; a whole-album entry gives every track of the album. A .pla file
// without entries gives no .m3u file. And the M3uToPla mode, which converts
// nothing.

#include <filesystem>
#include <string>

#include "maintenance/window/progress_display.h"

namespace kvo::library {
class PlaTrackTable;
}

namespace kvo::maintenance {

class LibraryForm;

// The mode's operation: converts the files in the order the folder lists
// them until the run is aborted, with the library's tracks read once. Traps
// its errors ("aPlaToM3u_Click"); never throws.
void aPlaToM3u_Click(LibraryForm& form);

// Converts one file, with its tracks looked up in `tracks`. The .m3u file is written beside the old one and moved
// over it: a run that fails to write it (a full disk) or is killed leaves the
// old one whole, and the failure is logged. Traps its errors ("PlaToM3u");
// never throws.
void PlaToM3u(LibraryForm& form, const library::PlaTrackTable& tracks, const std::filesystem::path& pla_file,
              Progress place = {});

// The name of the .m3u twin of a .pla file: a final ".pla" (any letter case) becomes ".m3u".
std::string M3uFileName(const std::string& pla_name);

// The M3uToPla mode's operation: does nothing.
void M3uToPla(LibraryForm& form);

}  // namespace kvo::maintenance
