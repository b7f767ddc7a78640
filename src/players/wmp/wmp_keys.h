#pragma once

// The small rules of the media player: the status word of a play state and
// the dictionary key of an item a browser plays.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvo::wmp {

// The status word of a published play state 0 to 11 ("undefined",
// "stopped", "paused", "playing", "ScanForward", "ScanReverse", "Buffering",
// "Waiting", "stopped" for the media's end, "Transitioning", "Ready",
// "Reconnecting"). Throws VbError 9 for any other number.
std::string_view PlayStateName(std::int64_t state);

// The key of an item by its name as a browser's player reports it: a name of
// more than two parts separated by " - " keeps its second and third parts
// ("Artist - Album - Title" gives "Album - Title"); other names are their own key.
std::string BrowserItemKey(std::string_view name);

}  // namespace kvo::wmp
