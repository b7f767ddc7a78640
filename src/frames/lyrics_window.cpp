/*
 * Builds the window page around either lyrics or a biography. Lyrics come from the library if they
 * are long enough; otherwise a request starts a background job for the track, and a later request
 * with the same key takes its outcome. The job works only on copies of the names and sites and
 * collects its failures in a list, which the collecting request then logs. Inside the job, three
 * searches of different strictness run in turn until one yields lyrics, all under one deadline.
 */
#include "frames/lyrics_window.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/cp1252.h"
#include "common/text.h"
#include "frames/html_sanitizer.h"
#include "frames/lyrics_pages.h"
#include "library/artist_queries.h"
#include "platform/db/database.h"
#include "platform/http/http_get.h"
#include "runtime/host_log.h"
#include "runtime/library/library_database.h"
#include "runtime/settings/settings_file.h"
#include "runtime/settings/settings_keys.h"
#include "web/process_asp.h"

namespace kvo::frames {
namespace {

using runtime::RuntimeState;

// These texts are finished markup and go into the page as they are, without escaping.
constexpr const char* kNotAvailable = "<br><br><center>Lyrics not available from CDJ or FullSearch of Web</center><br>";
constexpr const char* kSearching = "<br><br><center>Searching the lyrics sites...</center><br>";
constexpr const char* kNoShortBio = "<center>Sorry, No BIO Information Available</center><br>";
constexpr const char* kNoLongBio = "<center>Sorry, No (Long) BIO Information Available</center><br>";
constexpr const char* kBioRule = "<br>--------------------------- Long Version -----------------------------<br>";

// Gives names the form that the search and StripThe expect: "The Band" becomes "The+Band".
std::string Plus(std::string_view text) { return ReplaceAll(text, " ", "+"); }

constexpr std::chrono::milliseconds kDownloadTime{5000};

// One run of the web search. It keeps references to the sites, the bounds and the failure list, so
// these must outlive it; the names are copied.
class LyricsSearch {
 public:
  LyricsSearch(const LyricsSites& sites, const std::string& band, const std::string& album, const std::string& song,
               const LyricsSearchBounds& bounds, std::vector<BackgroundJobs::Failure>& failures)
      : sites_(sites),
        bounds_(bounds),
        failures_(failures),
        mBand(band),
        mBandNoThe(StripThe(band)),
        mAlbum(album),
        mSong(song) {}

  // The first search that yields lyrics ends the run. The tag before "|" is split off again by
  // LyricsContent, which takes the first "|" as the border, so a tag must not contain one.
  std::string Run() {
    std::string lyrics = LyricsBySoundex();
    if (!lyrics.empty()) return "WEB1|" + lyrics;
    lyrics = LyricsBySong();
    if (!lyrics.empty()) return "WEB2|" + lyrics;
    lyrics = LyricsByBandSong();
    if (!lyrics.empty()) return "WEB4|" + lyrics;
    return {};
  }

 private:
  // The names' blanks are already "+", which the site reads as blanks.
  static std::string Query(const std::string& band, const std::string& album, const std::string& song) {
    return "band=" + UrlEncode(band, "+") + "&album=" + UrlEncode(album, "+") + "&song=" + UrlEncode(song, "+");
  }
  // Without this test a band that has no "The" would be asked for twice with the same query.
  bool Differs() const { return mBand != mBandNoThe; }

  // Goes from narrow to wide: up to four queries, first with the album, then without it, each time
  // with the full band name before the one without "The". The first id ends the queries; if its
  // page gives no lyrics, the other ids are not tried and Run goes on to the next search.
  std::string LyricsBySoundex() {
    constexpr const char* mode = "&match=soundex";
    std::string id = GetID(mBand, mode, Query(mBand, mAlbum, mSong));
    if (id.empty() && Differs()) id = GetID(mBandNoThe, mode, Query(mBandNoThe, mAlbum, mSong));
    if (id.empty()) id = GetID(mBand, mode, Query(mBand, "", mSong));
    if (id.empty() && Differs()) id = GetID(mBandNoThe, mode, Query(mBandNoThe, "", mSong));
    return id.empty() ? std::string() : GetLyrics(id);
  }

  // The same search twice, on purpose: the window has always asked the site
  // once more for the song alone when the first answer named no page (a
  // second chance at a site that failed once), and the tests count it.
  std::string LyricsBySong() {
    constexpr const char* mode = "&match=perfect";
    std::string id = GetID(mBandNoThe, mode, Query("", "", mSong));
    if (id.empty()) id = GetID(mBandNoThe, mode, Query("", "", mSong));
    return id.empty() ? std::string() : GetLyrics(id);
  }

  std::string LyricsByBandSong() {
    constexpr const char* mode = "&match=perfect";
    std::string id = GetID(mBand, mode, Query(mBand, "", mSong));
    if (id.empty() && Differs()) id = GetID(mBandNoThe, mode, Query(mBandNoThe, "", mSong));
    return id.empty() ? std::string() : GetLyrics(id);
  }

  // The band is used even when the query leaves it out, as in LyricsBySong: on a list of hits it
  // selects the entry, so a song of the same name by another band is passed over.
  std::string GetID(const std::string& band, std::string_view mode, const std::string& query) {
    return Trap("GetID", [&] {
      return LyricsPageId(GetURL(sites_.search_base + "search.html?" + query + std::string(mode)), band);
    });
  }

  // Asks for the page up to three times until it gives text. Once the time is up GetURL returns
  // empty at once, so the remaining attempts cost no waiting.
  std::string GetLyrics(const std::string& id) {
    return Trap("GetLyrics", [&] {
      std::string text;
      for (int attempt = 0; attempt < 3 && text.empty(); ++attempt) {
        text = LyricsOfPage(GetURL(sites_.page_base + "text.html?id=" + UrlEncode(id, "+")), sites_.banner);
      }
      return FixLyricsCharacters(std::move(text));
    });
  }

  // The downloaded text (UTF-8, other bytes read as Windows-1252); empty
  // when the download fails (noted as "GetURL") or the search's time is up
  // (noted once).
  std::string GetURL(const std::string& url) {
    // The clock is read anew for each download, so slow answers shorten the time of those that
    // follow.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(bounds_.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || (bounds_.stop != nullptr && bounds_.stop->load())) {
      // Later calls in the same run also end here, since the steps above go on asking; the flag
      // keeps the note from being repeated for each of them.
      if (!out_of_time_) failures_.push_back({"GetExternalLyrics", "the search ended unfinished after its time"});
      out_of_time_ = true;
      return {};
    }
    http::GetOptions options;
    // With 2 s left before the deadline a download gets 2 s, not 5.
    options.timeout = std::min(kDownloadTime, left);
    options.stop = bounds_.stop;
    // Caught here and not left to Trap, so that one failed download does not end the attempts of
    // GetLyrics.
    try {
      return DecodeText(http::Get(url, options));
    } catch (const std::exception& error) {
      failures_.push_back({"GetURL", error.what()});
      return {};
    }
  }

  // Turns an exception into a note and an empty result, which the callers treat as "not found", so
  // the next query or search still runs.
  std::string Trap(const char* name, const std::function<std::string()>& step) {
    try {
      return step();
    } catch (const std::exception& error) {
      failures_.push_back({name, error.what()});
      return {};
    }
  }

  const LyricsSites& sites_;
  const LyricsSearchBounds& bounds_;
  std::vector<BackgroundJobs::Failure>& failures_;
  bool out_of_time_ = false;
  const std::string mBand;
  const std::string mBandNoThe;
  const std::string mAlbum;
  const std::string mSong;
};

// Line breaks of downloaded text as "<br>".
std::string Breaks(std::string text) {
  // The pair goes first; otherwise each "\r\n" would become two breaks.
  text = ReplaceAll(text, "\r\n", "<br>");
  text = ReplaceAll(text, "\r", "<br>");
  return ReplaceAll(text, "\n", "<br>");
}

// The lyrics of the request's track: from the library, else from the web
// search for the track, which is started off the host thread and collected
// by a later request; `searching` is set while it runs.
std::string LyricsContent(RuntimeState& state, web::RequestContext& r, bool& searching) {
  const std::string library = runtime::GetLibraryLyrics(state, r.gTrackNum, r.gCDJID);
  // Up to 80 characters do not count as lyrics, and the web is searched instead. Code points are
  // counted, so accented letters weigh one each.
  if (Utf8CodePoints(library).size() > 80) return SanitizeHtml(library);
  if (r.gArtist.empty()) return kNotAvailable;
  LyricsSites sites;
  namespace keys = runtime::settings_keys;
  sites.search_base = runtime::ReadSetting(state, keys::kLyricsSearchURL.name, keys::kLyricsSearchURL.default_value);
  sites.page_base = runtime::ReadSetting(state, keys::kLyricsPageURL.name, keys::kLyricsPageURL.default_value);
  sites.banner = runtime::ReadSetting(state, keys::kLyricsBanner.name, keys::kLyricsBanner.default_value);
  if (sites.search_base.empty() || sites.page_base.empty()) return kNotAvailable;

  if (!state.web.lyrics_searches) state.web.lyrics_searches = std::make_unique<BackgroundJobs>();
  BackgroundJobs& searches = *state.web.lyrics_searches;
  // Everything that influences the result is in the key, so a change of track or of a site setting
  // does not pick up the outcome of an earlier search.
  const std::string key = Join({sites.search_base, sites.page_base, sites.banner, r.gArtist, r.gAlbum, r.gTrack}, "\n");
  if (std::optional<BackgroundJobs::Outcome> outcome = searches.Take(key)) {
    // The job cannot log by itself because it has no access to the plug-in state; its notes are
    // logged here.
    for (const BackgroundJobs::Failure& failure : outcome->failures) {
      runtime::LogError(state, failure.what, std::runtime_error(failure.why));
    }
    const std::string& found = outcome->value;
    const std::size_t bar = found.find('|');
    // A result with a tag but nothing after it, such as "WEB1|", also counts as not found.
    if (found.empty() || bar == std::string::npos || bar + 1 == found.size()) return kNotAvailable;
    // Downloaded text is escaped whole, unlike library text, which keeps some tags. Escaping comes
    // first, or the added "<br>" would show as text.
    return Breaks(HtmlEscape(found.substr(bar + 1)));
  }
  // Started now, or already running (or waiting for one of the others to end).
  searches.Start(key, [sites, band = Plus(r.gArtist), album = Plus(r.gAlbum), song = Plus(r.gTrack)](
                          const std::atomic<bool>& stop) {
    BackgroundJobs::Outcome outcome;
    // The time counts from the moment the job runs, so waiting behind other jobs does not use it
    // up.
    const LyricsSearchBounds bounds{std::chrono::steady_clock::now() + kLyricsSearchTime, &stop};
    outcome.value = GetExternalLyrics(sites, band, album, song, bounds, outcome.failures);
    return outcome;
  });
  searching = true;
  return kSearching;
}

// The two versions are filled in separately: an artist with only a short biography gets the
// fallback text for the long one, and an artist without an entry gets both fallbacks.
std::string BiographyContent(RuntimeState& state, web::RequestContext& r) {
  std::string short_bio;
  std::string long_bio;
  runtime::TrapAndLog(state, "CorvaneWindow", [&] {
    db::Database db = db::Database::Open(state.settings.gLibraryDatabase, db::OpenMode::kReadOnly);
    if (const auto bio = library::FindArtistBiography(db, r.gArtist)) {
      short_bio = bio->short_bio;
      long_bio = bio->long_bio;
    }
  });
  short_bio = short_bio.empty() ? kNoShortBio : SanitizeHtml(short_bio);
  long_bio = long_bio.empty() ? kNoLongBio : SanitizeHtml(long_bio);
  return short_bio + kBioRule + long_bio;
}

}  // namespace

std::string StripThe(const std::string& band) {
  std::string result = band;
  if (band.rfind("The+", 0) == 0) result = band.substr(4);
  // Cuts from the original name, not from the result above, so "The+Band,+The" gives "The+Band".
  // The size test keeps the subtraction from wrapping on short names.
  if (band.size() >= 5 && band.compare(band.size() - 5, 5, ",+The") == 0) result = band.substr(0, band.size() - 5);
  return result;
}

std::string GetExternalLyrics(const LyricsSites& sites, const std::string& band, const std::string& album,
                              const std::string& song, const LyricsSearchBounds& bounds,
                              std::vector<BackgroundJobs::Failure>& failures) {
  // Catches what the traps of the single steps do not cover, so that the job gets an empty result
  // and a note instead of an exception.
  try {
    return LyricsSearch(sites, band, album, song, bounds, failures).Run();
  } catch (const std::exception& error) {
    failures.push_back({"GetExternalLyrics", error.what()});
    return {};
  }
}

void CorvaneWindow(RuntimeState& state, web::RequestContext& r) {
  runtime::TrapAndLog(state, "CorvaneWindow", [&] {
    runtime::DebugLog(state, "Window ClientAction=" + r.gClientAction);
    bool searching = false;
    // The content is made before the head is written, because only then is it known whether the
    // page needs the refresh tag. Any action other than "lyrics" shows the biography.
    const std::string content =
        r.gClientAction == "lyrics" ? LyricsContent(state, r, searching) : BiographyContent(state, r);
    FastString& page = r.gPageBuffer;
    page.Add("<HTML><HEAD>");
    // While the web search runs, the page asks again each second.
    if (searching) {
      page.Add(
          "<meta http-equiv='refresh' content='1;url=/kvoMusic/kvoMusic.asp?Frame=Window&amp;ClientAction=lyrics'>");
    }
    web::WriteBodyTag(state, r);
    // The body tag is left open by WriteBodyTag, so it is closed here.
    page.Add(">");
    // The content is inserted as markup; LyricsContent and BiographyContent must have escaped or
    // sanitized it already.
    page.Add("<font size='2' color='" + HtmlEscape(state.settings.gStyle.tca) + "'>" + content + "</font><br>");
    page.Add("<center><form method='get' action='/kvoMusic/kvoMusic.asp'>");
    page.Add("<input type='button' name='nowplaying' value='Return' onclick='this.form.submit()'>");
    // Return loads frame R1C2B, the now-playing page, in place of this one.
    page.Add("<input type='hidden' name='Frame' value='R1C2B'>");
    page.Add("</form></center></BODY></HTML>");
  });
}

}  // namespace kvo::frames
