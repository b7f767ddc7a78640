#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvo {

// Decodes the UTF-8 sequence that starts at `at`: stores its code point and
// returns its length, or returns 0 when the bytes there are not well-formed
// UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& code_point) noexcept;

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace kvo
