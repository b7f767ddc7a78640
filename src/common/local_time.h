#pragma once

// The local time and the forms the programs write it in.

#include <ctime>
#include <string>

namespace kvo {

// The current local time.
std::tm LocalNow();

// "YYYY-MM-DD HH:MM:SS": the time stamp of log lines.
std::string LogTimestamp(const std::tm& local);

// The general date form of the automation language (US English): month, day
// and year without leading zeros, then the 12-hour time with two-digit
// minutes and seconds and "AM" or "PM": "1/2/2024 3:04:05 PM". Without the
// time, the date alone: "1/2/2024".
std::string GeneralDateText(const std::tm& local, bool with_time = true);

}  // namespace kvo
