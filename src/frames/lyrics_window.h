#pragma once

// The lyrics and biography window (Frame "Window"), shown in place of the
// now-playing page: the current track's lyrics from the library or from the
// lyrics sites the settings name, or its artist's biography, with a Return
// button. The web search runs off the host thread (a page that says it is
// searching asks again each second until it is done), so that nothing of
// the host waits for a slow or silent site.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "common/background_jobs.h"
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

// How long a web search may take: each download at most 5 s, all of them
// together until `deadline`; a set `stop` ends it at once.
struct LyricsSearchBounds {
  std::chrono::steady_clock::time_point deadline;
  const std::atomic<bool>* stop = nullptr;
};

// The whole search of one lyrics request: at most this long.
inline constexpr std::chrono::seconds kLyricsSearchTime{15};

// The web search: a tag naming the search that found the lyrics ("WEB1"
// sound-alike, "WEB2" by song, "WEB4" by band and song), "|" and the lyrics;
// empty when none did. Band, album and song have their blanks as "+". Any
// thread: it touches no plug-in state, and notes what failed (a download,
// the bound) in `failures` for the host thread to log.
std::string GetExternalLyrics(const LyricsSites& sites, const std::string& band, const std::string& album,
                              const std::string& song, const LyricsSearchBounds& bounds,
                              std::vector<BackgroundJobs::Failure>& failures);

// The band without a leading "The+" or a trailing ",+The" (letter case kept).
std::string StripThe(const std::string& band);

void CorvaneWindow(runtime::RuntimeState& state, web::RequestContext& r);

}  // namespace kvo::frames
