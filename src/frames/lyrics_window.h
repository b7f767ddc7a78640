#pragma once

// The lyrics and biography window (Frame "Window"), shown in place of the
// now-playing page: the current track's lyrics from the library or from the
// lyrics sites the settings name, or its artist's biography, with a Return
// button. Host thread, inside one request; the downloads block it (each at
// most 5 s).

#include <string>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::frames {

// The lyrics sites: base addresses (settings "LyricsSearchURL" and
// "LyricsPageURL", section "Corvane"; empty: no web search) and the page
// site's banner text (setting "LyricsBanner"), removed from its pages.
struct LyricsSites {
  std::string search_base;
  std::string page_base;
  std::string banner;
};

// The web search: a tag naming the search that found the lyrics ("WEB1"
// sound-alike, "WEB2" by song, "WEB4" by band and song), "|" and the lyrics;
// empty when none did. Band, album and song have their blanks as "+".
std::string GetExternalLyrics(runtime::RuntimeState& state, const LyricsSites& sites, const std::string& band,
                              const std::string& album, const std::string& song);

// The band without a leading "The+" or a trailing ",+The" (letter case kept).
std::string StripThe(const std::string& band);

void CorvaneWindow(runtime::RuntimeState& state, web::RequestContext& r);

}  // namespace kvo::frames
