#pragma once

#include <string>
#include <string_view>

namespace kvo {

// Appends outside text to a log line so that it shows as text and cannot
// act on a terminal: control characters (C0, DEL and C1) and bytes that are
// not well-formed UTF-8 become "\xNN" (two upper-case hex digits, one per
// byte); everything else is kept. Text already escaped stays as it is.
void AppendLogEscaped(std::string& line, std::string_view text);

}  // namespace kvo
