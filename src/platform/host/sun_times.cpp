/*
 * Computes sunrise and sunset from the day of the year and a place, then words them as local clock
 * time. SunEventHour does the astronomy in degrees and hours and yields a universal hour;
 * SunEventText picks the day, calls it and converts the result through the C library's time zone.
 * Neither keeps state between calls.
 */
#include "platform/host/sun_times.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace kvo::host {
namespace {

constexpr double kZenith = 90.833;  // degrees

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// `value` brought into [0, range).
double Wrapped(double value, double range) {
  // fmod keeps the sign of its first argument: -30 in a range of 360 stays -30 and becomes 330
  // below.
  value = std::fmod(value, range);
  return value < 0 ? value + range : value;
}

}  // namespace

std::optional<double> SunEventHour(int day_of_year, const Place& place, bool rising) {
  const double longitude_hours = place.longitude / 15.0;
  // The day's time of the event, roughly, then the sun's place at it.
  const double t = day_of_year + ((rising ? 6.0 : 18.0) - longitude_hours) / 24.0;
  const double mean_anomaly = 0.9856 * t - 3.289;
  const double true_longitude =
      Wrapped(mean_anomaly + 1.916 * std::sin(Radians(mean_anomaly)) + 0.020 * std::sin(Radians(2 * mean_anomaly)) +
                  282.634,
              360.0);
  // atan answers only -90 to 90 degrees, so the quadrant is lost and put back below: longitude 200
  // gives about 18.5, and 180 is added to make 198.5.
  double right_ascension = Wrapped(Degrees(std::atan(0.91764 * std::tan(Radians(true_longitude)))), 360.0);
  // In the same quadrant as the true longitude.
  right_ascension += std::floor(true_longitude / 90.0) * 90.0 - std::floor(right_ascension / 90.0) * 90.0;
  right_ascension /= 15.0;
  const double sin_declination = 0.39782 * std::sin(Radians(true_longitude));
  const double cos_declination = std::cos(std::asin(sin_declination));
  const double cos_hour_angle = (std::cos(Radians(kZenith)) - sin_declination * std::sin(Radians(place.latitude))) /
                                (cos_declination * std::cos(Radians(place.latitude)));
  // No angle has such a cosine: the sun stays above or below the zenith angle all day.
  if (cos_hour_angle > 1.0 || cos_hour_angle < -1.0) return std::nullopt;
  const double hour_angle = (rising ? 360.0 - Degrees(std::acos(cos_hour_angle)) : Degrees(std::acos(cos_hour_angle))) / 15.0;
  const double local_mean_time = hour_angle + right_ascension - 0.06571 * t - 6.622;
  return Wrapped(local_mean_time - longitude_hours, 24.0);
}

std::string SunEventText(const std::tm& today, const Place& place, bool rising) {
  // Only the date of `today` counts. Noon keeps clear of clock changes around midnight, and
  // tm_isdst -1 lets mktime work out summer time itself.
  std::tm date = today;
  date.tm_hour = 12;
  date.tm_min = date.tm_sec = 0;
  date.tm_isdst = -1;
  const std::time_t noon = std::mktime(&date);
  std::tm local{};
  localtime_r(&noon, &local);
  const auto hour = SunEventHour(local.tm_yday + 1, place, rising);
  if (!hour) return {};
  // The event on the universal day of the local date, moved by a day when
  // it falls on the local day before or after.
  std::tm utc_midnight{};
  utc_midnight.tm_year = local.tm_year;
  utc_midnight.tm_mon = local.tm_mon;
  utc_midnight.tm_mday = local.tm_mday;
  std::time_t at = timegm(&utc_midnight) + static_cast<std::time_t>(std::lround(*hour * 3600.0));
  std::tm shown{};
  localtime_r(&at, &shown);
  // The factor 400 outweighs any difference in days of the year: from December 31 to January 1 it
  // gives 400 - 364 = 36, still positive.
  const int days_off = (shown.tm_year - local.tm_year) * 400 + (shown.tm_yday - local.tm_yday);
  if (days_off != 0) {
    // Ten hours east of Greenwich, 20:00 universal time is 6:00 on the next local day, so one day
    // is taken off.
    at -= (days_off > 0 ? 1 : -1) * 86400;
    localtime_r(&at, &shown);
  }
  char text[16];
  const int hour12 = shown.tm_hour % 12 == 0 ? 12 : shown.tm_hour % 12;
  std::snprintf(text, sizeof text, "%d:%02d %s", hour12, shown.tm_min, shown.tm_hour < 12 ? "AM" : "PM");
  return text;
}

}  // namespace kvo::host
