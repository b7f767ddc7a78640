/*
 * Takes the clock's time as local calendar fields and writes such fields as text. The formatters
 * read no clock, so one LocalNow result gives both forms the same moment.
 */
#include "common/local_time.h"

#include <cstdio>

namespace kvo {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string LogTimestamp(const std::tm& local) {
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

std::string GeneralDateText(const std::tm& local, bool with_time) {
  char text[64];
  if (!with_time) {
    std::snprintf(text, sizeof text, "%d/%d/%d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    return text;
  }
  // Hours 0 and 12 both leave remainder 0 and show as 12; hour 15 shows as 3.
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                hour12, local.tm_min, local.tm_sec, local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

}  // namespace kvo
