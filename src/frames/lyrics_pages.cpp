/*
 * Cuts the page id and the lyrics out of downloaded pages with plain text searches, without
 * parsing HTML. The id found in a search page leads to the lyrics page, whose text is trimmed
 * first and has its characters fixed afterwards.
 */
#include "frames/lyrics_pages.h"

#include <utility>

#include "common/text.h"

namespace kvo::frames {
namespace {

constexpr std::size_t kIdLength = 40;

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0) {
  return ToLowerAscii(text).find(ToLowerAscii(what), from);
}

std::string RemoveNoCase(std::string text, std::string_view what) {
  // An empty text is found at every position and erases nothing, so the loop below would never
  // end.
  if (what.empty()) return text;
  for (std::size_t at = FindNoCase(text, what); at != std::string::npos; at = FindNoCase(text, what, at)) {
    text.erase(at, what.size());
  }
  return text;
}

}  // namespace

std::string LyricsPageId(std::string_view page, std::string_view band) {
  std::string id;
  if (page.find("Rate this song") != std::string_view::npos) {
    constexpr std::string_view kLink = "text.html?id=";
    const std::size_t at = page.find(kLink);
    if (at != std::string_view::npos) id = page.substr(at + kLink.size(), kIdLength);
  }
  if (page.find("Page 1, matches") != std::string_view::npos) {
    const std::size_t entry = FindNoCase(page, "band=" + ReplaceAll(band, " ", "+"));
    if (entry != std::string::npos) {
      constexpr std::string_view kLink = "search.html?id=";
      const std::size_t at = page.find(kLink, entry);
      if (at != std::string_view::npos) id = page.substr(at + kLink.size(), kIdLength);
    }
  }
  return id;
}

std::string LyricsOfPage(std::string_view page, std::string_view banner) {
  std::string text = RemoveNoCase(std::string(page), banner);
  const std::size_t band = text.find("Band:");
  if (band != std::string::npos && band >= 3) text.erase(0, band - 3);
  if (text.size() < 81) return {};
  text = RemoveNoCase(text, "<pre>");
  // "</b>" has to go before "/": with the slash removed first it would turn into "<b>", which is
  // already past its turn, and stay in the lyrics.
  for (const char* cut : {"<b>", "</b>", "---", "\"", "\t", "/", "\\"}) text = ReplaceAll(text, cut, "");
  constexpr std::string_view kNotDisplayed = "The page cannot be displayed";
  if (text.size() > kNotDisplayed.size() && text.starts_with(kNotDisplayed)) return {};
  return text;
}

std::string FixLyricsCharacters(std::string text) {
  // The long escapes come before the plain "Ú"; otherwise "ÚFFFF92" would become "UFFFF92" and no
  // longer match.
  for (const auto& [from, to] : {std::pair{"ÚFFFF92", "'"}, std::pair{"ÚFFFFEB", "A"}, std::pair{"ä", "a"},
                                 std::pair{"´", "'"}, std::pair{"í", "i"}, std::pair{"Ú", "U"}}) {
    text = ReplaceAll(text, from, to);
  }
  return text;
}

}  // namespace kvo::frames
