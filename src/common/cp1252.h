#pragma once

// Windows-1252 <-> UTF-8. ID3v1 tags hold one Windows-1252 byte per
// character; the program keeps text in UTF-8. The five bytes Windows-1252
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// characters of the same number, so every byte survives a round trip.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"  // for AppendUtf8, used with these conversions

namespace kvo {

// The Unicode code point a Windows-1252 byte stands for.
char32_t Cp1252ToCodePoint(std::uint8_t byte) noexcept;

// The Windows-1252 byte of a code point, or nothing when the character has none.
std::optional<std::uint8_t> CodePointToCp1252(char32_t code_point) noexcept;

// Windows-1252 bytes to UTF-8 text.
std::string Cp1252ToUtf8(std::string_view bytes);

// The text of bytes read from a text file: valid UTF-8 sequences are kept, any
// other byte is read as Windows-1252.
std::string DecodeText(std::string_view bytes);

// One line of a text file read with its line break cut at "\n": a carriage
// return at the end is dropped, then the bytes are decoded as DecodeText does.
std::string DecodeTextLine(std::string_view bytes);

// Whether every byte of the text is ASCII (such text decodes to itself).
bool IsAscii(std::string_view text) noexcept;

// The characters (code points) of a UTF-8 text. A byte that does not start a
// valid UTF-8 sequence is taken as a Windows-1252 byte.
std::vector<char32_t> Utf8CodePoints(std::string_view text);

}  // namespace kvo
