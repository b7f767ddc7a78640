/*
 * Turns play state numbers into words by a range-checked table and shortens browser item names by
 * splitting them, keeping no state.
 */
#include "players/wmp/wmp_keys.h"

#include <array>

#include "common/text.h"
#include "common/vb_error.h"

namespace kvo::wmp {

std::string_view PlayStateName(std::int64_t state) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "undefined", "stopped", "paused", "playing", "ScanForward", "ScanReverse",
      "Buffering", "Waiting", "stopped", "Transitioning", "Ready", "Reconnecting"};
  // Tested before the cast, since operator[] checks nothing.
  if (state < 0 || state >= static_cast<std::int64_t>(kNames.size())) {
    throw VbError(kErrSubscript, "Subscript out of range");
  }
  return kNames[static_cast<std::size_t>(state)];
}

std::string BrowserItemKey(std::string_view name) {
  const std::vector<std::string> parts = Split(name, " - ");
  if (parts.size() <= 2) return std::string(name);
  // Parts past the third are dropped: "A - B - C - D" gives "B - C".
  return parts[1] + " - " + parts[2];
}

}  // namespace kvo::wmp
