#pragma once

// The lyrics sites' pages as the lyrics window reads them: the search page
// that names a lyrics page, and the lyrics page itself. Pure.

#include <string>
#include <string_view>

namespace kvo::frames {

// The id of the lyrics page a search page names: on a single hit ("Rate this
// song") the 40 characters after "text.html?id="; on a list ("Page 1,
// matches") the 40 after the first "search.html?id=" from the band's entry
// ("band=" and the band, blanks as "+", letter case ignored), which wins.
// Empty when there is none; shorter at the page's end.
std::string LyricsPageId(std::string_view page, std::string_view band);

// The lyrics of one download of a lyrics page: the banner removed (letter
// case ignored), the text from three characters before "Band:", "<pre>",
// "<b>", "</b>", "---", double quotes, tabs, "/" and "\" removed. Empty when
// fewer than 81 characters remain before the removals, or for the site's
// "The page cannot be displayed".
std::string LyricsOfPage(std::string_view page, std::string_view banner);

// The character fixes of the lyrics found: the site's escapes and a few
// accented letters.
std::string FixLyricsCharacters(std::string text);

}  // namespace kvo::frames
