/*
 * Removes a piece of text without regard to letter case and cuts UTF-8 text by characters.
 * RemoveAllNoCase compares bytes when both texts are ASCII; otherwise it searches a folded copy
 * and takes the kept characters from the original, which works because Folded keeps every
 * position.
 */
#include "m3u/m3u_text.h"

#include <algorithm>
#include <vector>

#include "common/cp1252.h"
#include "platform/db/fold_case.h"

namespace kvo::m3u {
namespace {

// Gives exactly one code point for each one it gets, so an index into the result is also an index
// into the input.
std::vector<char32_t> Folded(const std::vector<char32_t>& code_points) {
  std::vector<char32_t> folded;
  folded.reserve(code_points.size());
  std::string one;
  for (const char32_t code_point : code_points) {
    if (code_point < 0x80) {
      folded.push_back(code_point >= U'A' && code_point <= U'Z' ? code_point + 32 : code_point);
      continue;
    }
    one.clear();
    AppendUtf8(one, code_point);
    const std::vector<char32_t> lower = Utf8CodePoints(db::FoldCase(one));
    // A fold to several code points would shift all later positions, so such a character stays as
    // it is.
    folded.push_back(lower.size() == 1 ? lower.front() : code_point);
  }
  return folded;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace

std::string RemoveAllNoCase(std::string_view text, std::string_view pattern) {
  // An empty pattern would match everywhere without moving i on, and the loops below would never
  // end.
  if (pattern.empty() || text.empty()) return std::string(text);
  if (IsAscii(text) && IsAscii(pattern)) {
    // Letters of ASCII fold alone: byte by byte.
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
      // One pass only: text that closes up after a removal is not searched again, so ".m.mp3p3"
      // without ".mp3" gives ".mp3".
      if (text.size() - i >= pattern.size() && EqualsAsciiNoCase(text.substr(i, pattern.size()), pattern)) {
        i += pattern.size();
      } else {
        result += text[i++];
      }
    }
    return result;
  }
  const std::vector<char32_t> original = Utf8CodePoints(text);
  const std::vector<char32_t> haystack = Folded(original);
  const std::vector<char32_t> needle = Folded(Utf8CodePoints(pattern));
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < original.size()) {
    if (i + needle.size() <= haystack.size() &&
        std::equal(needle.begin(), needle.end(), haystack.begin() + static_cast<std::ptrdiff_t>(i))) {
      i += needle.size();
    } else {
      // Taken from the original, so the text that remains keeps its letter case.
      AppendUtf8(result, original[i]);
      ++i;
    }
  }
  return result;
}

std::string LeftChars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size() && chars < count; ++chars) {
    // Steps over the first byte, then over its continuation bytes (binary 10xxxxxx). "é" has two
    // bytes but counts as one, so the cut never splits a character. A shorter text comes back
    // whole.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

}  // namespace kvo::m3u
