#pragma once

// Text helpers of the .m3u reader.

#include <cstddef>
#include <string>
#include <string_view>

namespace kvo::m3u {

// A line of the file as UTF-8: valid UTF-8 sequences are kept, other bytes
// are read as Windows-1252. A carriage return at the end is dropped.
std::string DecodeLine(std::string_view bytes);

// Removes every occurrence of `pattern`, letter case ignored.
std::string RemoveAllNoCase(std::string_view text, std::string_view pattern);

// The first `count` characters (code points) of a UTF-8 text.
std::string LeftChars(std::string_view text, std::size_t count);

}  // namespace kvo::m3u
