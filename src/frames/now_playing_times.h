#pragma once

// The times and sizes of the now-playing page, apart so they can be tested.

#include <string>
#include <string_view>

namespace kvo::frames {

// The four digits a clock shows: minutes' tens and ones, seconds' tens and ones.
struct ClockTime {
  char mins_tens = '0', mins_ones = '0', secs_tens = '0', secs_ones = '0';
};

// The played time as minutes, colon, seconds. Players that report plain
// seconds ("205") get it as "03:25", minutes capped at 99; other text is
// kept as it is.
std::string PlayedTime(std::string_view time);

// The clock digits of a time: five "0"s put before it, its last five
// characters read as mm:ss (the third is not read).
ClockTime ClockDigits(std::string_view time);

// The clock's time in seconds.
int ClockSeconds(const ClockTime& time);
// The played time, but never past a track length that is known (not 0).
ClockTime PlayedWithin(const ClockTime& played, const ClockTime& length);

// The text lengths above which the track values get smaller fonts.
struct LengthThresholds {
  double long_text, medium, short_text;
};
// The thresholds for a frame scaled by `scale` (414 pixels wide: 1).
LengthThresholds Thresholds(float scale);

}  // namespace kvo::frames
