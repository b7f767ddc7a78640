/*
 * Turns a cover's file name into its published name in two passes, first swapping or dropping
 * single ASCII characters, then folding accented letters by text replacement.
 */
#include "common/cover_name.h"

#include <array>
#include <utility>

#include "common/text.h"

namespace kvo {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kAccents = {{
    {"à", "a"},
    {"â", "a"},
    {"è", "e"},
    {"é", "e"},
    {"ê", "e"},
    {"ë", "e"},
    {"î", "i"},
    {"ô", "o"},
    {"ù", "u"},
    {"û", "u"},
    {"ç", "c"},
    {"À", "A"},
    {"Â", "A"},
    {"È", "E"},
    {"É", "E"},
    {"Ê", "E"},
    {"Ë", "E"},
    {"Î", "I"},
    {"Ô", "O"},
    {"Ù", "U"},
    {"Û", "U"},
    {"Ç", "C"},
}};

constexpr std::string_view kRemoved = "\": ?><+[]{}~^%#$*|@`";

}  // namespace

std::string FoldCoverAccents(std::string_view text) {
  std::string result(text);
  for (const auto& [from, to] : kAccents) {
    if (result.find(from) != std::string::npos) result = ReplaceAll(result, from, to);
  }
  return result;
}

// For example, "AC/DC: Été.jpg" becomes "AC-DCEte.jpg".
std::string PickerCoverName(std::string_view name) {
  std::string result;
  result.reserve(name.size());
  // Going byte by byte cannot split a UTF-8 letter: the characters matched here are ASCII, and the
  // bytes of a multi-byte character are all 0x80 or above.
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      result += '-';
    } else if (kRemoved.find(c) == std::string_view::npos) {
      result += c;
    }
  }
  return FoldCoverAccents(result);
}

std::string CleanUpCover(std::string_view name) {
  std::string published = PickerCoverName(name);
  return published.empty() ? std::string("notfnd.jpg") : published;
}

}  // namespace kvo
