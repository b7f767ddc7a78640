#pragma once

#include <string>
#include <string_view>

namespace kvo::db {

// The text with its letters folded to lower case, for comparing names
// without regard to case as the library's programs always have: ASCII,
// Latin-1 (À to Þ), Latin Extended-A, Greek and Cyrillic capitals. Bytes
// that are not valid UTF-8 pass unchanged.
std::string FoldCase(std::string_view text);

// Compares two texts after folding: <0, 0 or >0.
int CompareFolded(std::string_view a, std::string_view b);

// The SQL function every connection of Database carries: kvo_fold(text)
// gives FoldCase(text) (null stays null), so that a query can compare names
// of any alphabet without case: "WHERE kvo_fold(Artist) = kvo_fold(?)".
inline constexpr std::string_view kFoldFunction = "kvo_fold";

}  // namespace kvo::db
