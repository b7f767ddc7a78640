#pragma once

// Text helpers of the .m3u reader.

#include <cstddef>
#include <string>
#include <string_view>

namespace kvo::m3u {

// Removes every occurrence of `pattern`, letter case ignored.
std::string RemoveAllNoCase(std::string_view text, std::string_view pattern);

// The first `count` characters (code points) of a UTF-8 text.
std::string LeftChars(std::string_view text, std::size_t count);

}  // namespace kvo::m3u
