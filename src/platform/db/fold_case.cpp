/*
 * Folds text by decoding one UTF-8 code point at a time, mapping it through fixed ranges and
 * appending the result. Comparison folds both sides and orders them by their bytes, so the order
 * is not a locale's alphabetical one.
 */
#include "platform/db/fold_case.h"

#include "common/utf8.h"

namespace kvo::db {
namespace {

char32_t FoldCodePoint(char32_t c) noexcept {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // À..Þ except ×
  // Must come before the even range below, which would turn it into 0x131, the dotless i.
  if (c == 0x130) return 'i';                              // İ
  // Capital and small letters alternate here: 0x100 becomes 0x101. In the next range the capitals
  // are odd, so 0x139 becomes 0x13A.
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
  if (c == 0x178) return 0xFF;                                 // Ÿ
  if ((c == 0x179 || c == 0x17B || c == 0x17D)) return c + 1;  // Ź Ż Ž
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;   // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                 // Cyrillic А..Я
  if (c >= 0x400 && c <= 0x40F) return c + 80;                 // Ѐ..Џ
  return c;
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, i, c);
    if (length == 0) {
      out += text[i++];
      continue;
    }
    const char32_t folded = FoldCodePoint(c);
    if (folded == c)
      out.append(text.substr(i, length));
    else
      AppendUtf8(out, folded);
    i += length;
  }
  return out;
}

int CompareFolded(std::string_view a, std::string_view b) {
  const int c = FoldCase(a).compare(FoldCase(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace kvo::db
