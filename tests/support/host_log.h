#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kvo::test {

// The lines of a host log file ("date time<TAB>source<TAB>message") as
// "source<TAB>message", without the time stamp. A line without a tab is kept
// whole; a missing file has no lines.
std::vector<std::string> HostLogLines(const std::filesystem::path& log_file);

// The messages of the lines with that source, in order.
std::vector<std::string> MessagesFrom(const std::vector<std::string>& lines, const std::string& source);

}  // namespace kvo::test
