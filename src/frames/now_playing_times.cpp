/*
 * Turns the times players report into clock digits and seconds, and scales text limits. The page
 * passes PlayedTime's result through ClockDigits and then PlayedWithin.
 */
#include "frames/now_playing_times.h"

#include <algorithm>

#include "common/vb.h"

namespace kvo::frames {

std::string PlayedTime(std::string_view time) {
  if (time.empty() || !std::all_of(time.begin(), time.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::string(time);
  }
  // More than nine digits are taken as 99:59 without being converted, so the conversion cannot
  // overflow.
  const long long seconds = time.size() > 9 ? 99 * 60 + 59 : std::stoll(std::string(time));
  const long long minutes = std::min(seconds / 60, 99LL);
  // When the minutes are capped the seconds become 59: 6000 gives "99:59", not "99:00".
  const long long rest = minutes == 99 && seconds / 60 > 99 ? 59 : seconds % 60;
  const auto two = [](long long n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); };
  return two(minutes) + ":" + two(rest);
}

ClockTime ClockDigits(std::string_view time) {
  const std::string padded = "00000" + std::string(time);
  // The zeros fill up short times: "3:45" becomes "03:45", and an empty time gives four zeros.
  const std::string last = padded.substr(padded.size() - 5);
  return ClockTime{last[0], last[1], last[3], last[4]};
}

int ClockSeconds(const ClockTime& time) {
  // Other characters count as 0.
  const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
  return (digit(time.mins_tens) * 10 + digit(time.mins_ones)) * 60 + digit(time.secs_tens) * 10 + digit(time.secs_ones);
}

ClockTime PlayedWithin(const ClockTime& played, const ClockTime& length) {
  const int limit = ClockSeconds(length);
  return limit > 0 && ClockSeconds(played) > limit ? length : played;
}

LengthThresholds Thresholds(float scale) {
  const auto limit = [scale](int n) { return BankersRound(static_cast<double>(scale * static_cast<float>(n))); };
  return LengthThresholds{limit(34), limit(25), limit(12)};
}

}  // namespace kvo::frames
