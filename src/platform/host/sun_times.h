#pragma once

// Sunrise and sunset of a place, by the sunrise formula of the almanac
// (the sun's centre 50 arc minutes below the horizon: refraction and the
// sun's radius); good to about a minute away from the polar circles.

#include <ctime>
#include <optional>
#include <string>

namespace kvo::host {

struct Place {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
};

// The default place of a host whose settings name none: Greenwich, London.
inline constexpr Place kDefaultPlace{51.4769, -0.0005};

// The hour of the day (universal time, 0 to 24) at which the sun rises or
// sets at `place` on day `day_of_year` (1 to 366); nothing on a day it does
// not (the polar day or night).
std::optional<double> SunEventHour(int day_of_year, const Place& place, bool rising);

// The local time of today's sunrise or sunset at `place` as "6:07 AM", or
// the empty text on a day without one. `today` is a local date.
std::string SunEventText(const std::tm& today, const Place& place, bool rising);

}  // namespace kvo::host
