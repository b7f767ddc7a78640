/*
 * Strips or replaces characters by running a table of substitutions over the text, one full pass
 * per entry. The playlist variant applies the general table first and its own after it.
 */
#include "maintenance/name_cleaners.h"

#include <array>
#include <utility>

#include "common/text.h"

namespace kvo::maintenance {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kNasties = {{
    {"?", ""}, {">", ""}, {"<", ""}, {"[", "("}, {"]", ")"}, {"{", ""}, {"}", ""}, {"@", ""}, {":", ""},
    {"/", "-"}, {"\\", "-"}, {"~", ""}, {"^", ""}, {"%", ""}, {"#", ""}, {"$", ""}, {"*", ""}, {"`", ""},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPlaylistNasties = {{
    {"'", ""}, {" ", ""}, {"|", ""}, {"+", ""}, {"&", "And"},
}};

}  // namespace

std::string NoNamingNasties(std::string_view text) {
  std::string result(text);
  // No replacement contains a character that the table looks for, so the order of the entries does
  // not affect the result.
  for (const auto& [from, to] : kNasties) result = ReplaceAll(result, from, to);
  return result;
}

// For example, "R&B Mix" becomes "RAndBMix".
std::string NoPlaylistNasties(std::string_view text) {
  std::string result = NoNamingNasties(text);
  for (const auto& [from, to] : kPlaylistNasties) result = ReplaceAll(result, from, to);
  return result;
}

}  // namespace kvo::maintenance
