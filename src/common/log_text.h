#pragma once

#include <string>
#include <string_view>

namespace kvo {

// Appends outside text to a log line so that it shows as text and cannot
// act on a terminal: control characters (C0, DEL and C1) and bytes that are
// not well-formed UTF-8 become "\xNN" (two upper-case hex digits, one per
// byte); everything else is kept. Text already escaped stays as it is.
void AppendLogEscaped(std::string& line, std::string_view text);

// Outside text as a log line quotes it: at most `limit` bytes, cut at the
// start of a character, followed by " [N more bytes]" when it was longer, so
// that a header or a message of megabytes cannot make a line of megabytes.
std::string CutForLog(std::string_view text, std::size_t limit);

}  // namespace kvo
