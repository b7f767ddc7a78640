#include "platform/host/sun_times.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <regex>
#include <string>

namespace kvo::host {
namespace {

// Within two minutes of the almanac's times.
TEST(SunTimesTest, RiseAndSetHoursMatchTheAlmanac) {
  const struct {
    const char* place;
    Place at;
    int day_of_year;
    double rise;  // universal time, hours
    double set;
  } cases[] = {
      {"Greenwich, midsummer", kDefaultPlace, 173, 3 + 43.0 / 60, 20 + 21.0 / 60},
      {"Greenwich, midwinter", kDefaultPlace, 356, 8 + 4.0 / 60, 15 + 54.0 / 60},
      {"New York, new year", {40.7128, -74.0060}, 1, 12 + 20.0 / 60, 21 + 39.0 / 60},
      {"Sydney, midwinter", {-33.8688, 151.2093}, 173, 21 + 0.0 / 60, 6 + 54.0 / 60},
      {"Quito, equinox", {-0.1807, -78.4678}, 80, 11 + 18.0 / 60, 23 + 24.0 / 60},
  };
  for (const auto& c : cases) {
    const auto rise = SunEventHour(c.day_of_year, c.at, true);
    const auto set = SunEventHour(c.day_of_year, c.at, false);
    ASSERT_TRUE(rise && set) << c.place;
    EXPECT_NEAR(*rise, c.rise, 2.0 / 60) << c.place;
    EXPECT_NEAR(*set, c.set, 2.0 / 60) << c.place;
  }
  // North of the polar circle the sun neither rises at midwinter nor sets at midsummer.
  const Place tromso{69.6492, 18.9553};
  EXPECT_FALSE(SunEventHour(356, tromso, true));
  EXPECT_FALSE(SunEventHour(173, tromso, false));
}

class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = ::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (old_.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", old_.c_str(), 1);
    ::tzset();
  }

 private:
  std::string old_;
};

std::tm Date(int year, int month, int day) {
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_hour = 15;
  date.tm_isdst = -1;
  return date;
}

// Minutes since midnight of a text "h:mm AM"; -1 for another text.
int Minutes(const std::string& text) {
  int hour = 0;
  int minute = 0;
  char half[3] = {};
  if (std::sscanf(text.c_str(), "%d:%2d %2s", &hour, &minute, half) != 3) return -1;
  return (hour % 12 + (std::string(half) == "PM" ? 12 : 0)) * 60 + minute;
}

// The local times of the local day, also where the universal day differs;
// within a minute of the almanac's.
TEST(SunTimesTest, TextsAreTheLocalTimesOfTheLocalDay) {
  const struct {
    const char* zone;
    Place at;
    std::tm date;
    bool rising;
    const char* almanac;
  } cases[] = {
      {"EST5EDT,M3.2.0,M11.1.0", {40.7128, -74.0060}, Date(2024, 1, 1), true, "7:20 AM"},
      {"EST5EDT,M3.2.0,M11.1.0", {40.7128, -74.0060}, Date(2024, 1, 1), false, "4:39 PM"},
      {"EST5EDT,M3.2.0,M11.1.0", {40.7128, -74.0060}, Date(2024, 7, 1), false, "8:31 PM"},  // daylight saving time
      {"AEST-10", {-33.8688, 151.2093}, Date(2024, 6, 21), true, "7:00 AM"},                // the day before in universal time
      {"AEST-10", {-33.8688, 151.2093}, Date(2024, 6, 21), false, "4:54 PM"},
  };
  for (const auto& c : cases) {
    const TimeZone zone(c.zone);
    const std::string text = SunEventText(c.date, c.at, c.rising);
    EXPECT_TRUE(std::regex_match(text, std::regex("1?[0-9]:[0-5][0-9] [AP]M"))) << text;
    EXPECT_NEAR(Minutes(text), Minutes(c.almanac), 1) << c.zone << " " << text << ", not " << c.almanac;
  }
  const TimeZone zone("CET-1");
  EXPECT_EQ(SunEventText(Date(2024, 12, 21), {69.6492, 18.9553}, true), "");
}

}  // namespace
}  // namespace kvo::host
