/*
 * Cleans names by looking up each character in a small table, and for playlists runs a second
 * table over the cleaned result.
 */
#include "maintenance/names/name_cleaners.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/text.h"

namespace kvo::maintenance {
namespace {

// Each key must stay a single ASCII character, because the look-up compares only its first byte.
// The bytes of multi-byte UTF-8 characters match none and pass through unchanged.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kNasties = {{
    {"?", ""},
    {">", ""},
    {"<", ""},
    {"[", "("},
    {"]", ")"},
    {"{", ""},
    {"}", ""},
    {"@", ""},
    {":", ""},
    {"/", "-"},
    {"\\", "-"},
    {"~", ""},
    {"^", ""},
    {"%", ""},
    {"#", ""},
    {"$", ""},
    {"*", ""},
    {"`", ""},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPlaylistNasties = {{
    {"'", ""},
    {" ", ""},
    {"|", ""},
    {"+", ""},
    {"&", "And"},
}};

}  // namespace

// For example, "AC/DC: Live?" becomes "AC-DC Live".
std::string NoNamingNasties(std::string_view text) {
  // Every nasty is one character and no replacement holds one: one pass does them all.
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    const auto nasty =
        std::find_if(kNasties.begin(), kNasties.end(), [c](const auto& entry) { return entry.first[0] == c; });
    if (nasty == kNasties.end()) {
      result += c;
    } else {
      result += nasty->second;
    }
  }
  return result;
}

std::string NoPlaylistNasties(std::string_view text) {
  std::string result = NoNamingNasties(text);
  // This table goes through ReplaceAll because "&" grows to three characters; the passes can
  // follow in any order, as "And" holds none of the keys.
  for (const auto& [from, to] : kPlaylistNasties) result = ReplaceAll(result, from, to);
  return result;
}

}  // namespace kvo::maintenance
