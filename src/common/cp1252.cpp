/*
 * Converts between Windows-1252 bytes, code points and UTF-8. One table serves both directions,
 * indexed by byte one way and searched by value the other. Text of uncertain encoding is decoded
 * step by step, as UTF-8 where that is valid and as Windows-1252 where it is not, so one text may
 * mix the two.
 */
#include "common/cp1252.h"

#include "common/utf8.h"

#include <algorithm>
#include <array>

namespace kvo {
namespace {

// 0x80 to 0x9F; the undefined bytes stand for themselves.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t Cp1252ToCodePoint(std::uint8_t byte) noexcept {
  // Byte 0x99 takes entry 25, U+2122; a byte outside this range equals its code point.
  if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
  return byte;
}

std::optional<std::uint8_t> CodePointToCp1252(char32_t code_point) noexcept {
  // U+0080 to U+009F is left to the table: U+0081 is found there and gives 0x81, while U+0080 is
  // not and gives nothing.
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<std::uint8_t>(code_point);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == code_point) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char b : bytes) AppendUtf8(out, Cp1252ToCodePoint(static_cast<std::uint8_t>(b)));
  return out;
}

std::vector<char32_t> Utf8CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, i, c);
    if (length != 0) {
      out.push_back(c);
      i += length;
    } else {
      // Consumes a single byte, so decoding starts afresh at the next one: "caf" and a lone 0xE9
      // end in U+00E9.
      out.push_back(Cp1252ToCodePoint(static_cast<std::uint8_t>(text[i])));
      ++i;
    }
  }
  return out;
}

std::string DecodeText(std::string_view bytes) {
  // Plain ASCII, most text, stands for itself.
  if (IsAscii(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size());
  for (const char32_t code_point : Utf8CodePoints(bytes)) AppendUtf8(text, code_point);
  return text;
}

bool IsAscii(std::string_view text) noexcept {
  // Without the cast, a byte such as 0xE9 is negative where char is signed and would pass as
  // ASCII.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string DecodeTextLine(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  return DecodeText(bytes);
}

}  // namespace kvo
