#pragma once

#include <functional>
#include <string>

namespace kvo {

class SlotTable;

inline constexpr const char* kAudreyNamesFile = "kvoAudreyUtilities.ini";
inline constexpr const char* kAudreyNamesSection = "Audrey Names";

// Sets up the Audrey slots: each gets its default name ("Audrey", "Audrey 2",
// ...), index, icon "Audrey.gif", handle -1 and is unavailable; then the
// entries "key=name,device code" of the sibling's "Audrey Names" section
// (read by `read_section`, entries NUL-separated) name the appliances in file
// order: the number after the code's first character, u, gives the slot
// first + round-half-even((u - 1) / 10); a named slot gets "name Audrey",
// handle 0 and its enabled flag, and reading stops after an entry for the
// last Audrey slot or beyond. Entries of another form are skipped. Throws
// what read_section and the slot table throw.
void GetAudreyNames(SlotTable& slots, const std::function<std::string()>& read_section);

}  // namespace kvo
