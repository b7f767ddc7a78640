#include "frames/lyrics_window.h"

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

constexpr const char* kNotAvailable = "<br><br><center>Lyrics not available from CDJ or FullSearch of Web</center><br>";
constexpr const char* kNoShortBio = "<center>Sorry, No BIO Information Available</center><br>";
constexpr const char* kNoLongBio = "<center>Sorry, No (Long) BIO Information Available</center><br>";
constexpr const char* kBioRule = "<br>--------------------------- Long Version -----------------------------<br>";

std::string Plus(std::string_view text) { return ReplaceAll(text, " ", "+"); }

class LyricsSearch {
 public:
  LyricsSearch(RuntimeState& state, const LyricsSites& sites, const std::string& band, const std::string& album,
               const std::string& song)
      : state_(state), sites_(sites), mBand(band), mBandNoThe(StripThe(band)), mAlbum(album), mSong(song) {}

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
  bool Differs() const { return mBand != mBandNoThe; }

  std::string LyricsBySoundex() {
    constexpr const char* mode = "&match=soundex";
    std::string id = GetID(mBand, mode, Query(mBand, mAlbum, mSong));
    if (id.empty() && Differs()) id = GetID(mBandNoThe, mode, Query(mBandNoThe, mAlbum, mSong));
    if (id.empty()) id = GetID(mBand, mode, Query(mBand, "", mSong));
    if (id.empty() && Differs()) id = GetID(mBandNoThe, mode, Query(mBandNoThe, "", mSong));
    return id.empty() ? std::string() : GetLyrics(id);
  }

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

  std::string GetID(const std::string& band, std::string_view mode, const std::string& query) {
    std::string id;
    runtime::TrapAndLog(state_, "GetID", [&] {
      id = LyricsPageId(GetURL(sites_.search_base + "search.html?" + query + std::string(mode)), band);
    });
    return id;
  }

  std::string GetLyrics(const std::string& id) {
    std::string text;
    runtime::TrapAndLog(state_, "GetLyrics", [&] {
      for (int attempt = 0; attempt < 3 && text.empty(); ++attempt) {
        text = LyricsOfPage(GetURL(sites_.page_base + "text.html?id=" + UrlEncode(id, "+")), sites_.banner);
      }
      text = FixLyricsCharacters(std::move(text));
    });
    return text;
  }

  // The downloaded text (UTF-8, other bytes read as Windows-1252); empty
  // when the download fails, which is logged as "GetURL".
  std::string GetURL(const std::string& url) {
    try {
      return DecodeText(http::Get(url));
    } catch (const std::exception& error) {
      runtime::LogError(state_, "GetURL", error);
      return {};
    }
  }

  RuntimeState& state_;
  const LyricsSites& sites_;
  const std::string mBand;
  const std::string mBandNoThe;
  const std::string mAlbum;
  const std::string mSong;
};

// Line breaks of downloaded text as "<br>".
std::string Breaks(std::string text) {
  text = ReplaceAll(text, "\r\n", "<br>");
  text = ReplaceAll(text, "\r", "<br>");
  return ReplaceAll(text, "\n", "<br>");
}

std::string LyricsContent(RuntimeState& state, web::RequestContext& r) {
  const std::string library = runtime::GetLibraryLyrics(state, r.gTrackNum, r.gCDJID);
  if (Utf8CodePoints(library).size() > 80) return SanitizeHtml(library);
  if (r.gArtist.empty()) return kNotAvailable;
  LyricsSites sites;
  namespace keys = runtime::settings_keys;
  sites.search_base = runtime::ReadSetting(state, keys::kLyricsSearchURL.name, keys::kLyricsSearchURL.default_value);
  sites.page_base = runtime::ReadSetting(state, keys::kLyricsPageURL.name, keys::kLyricsPageURL.default_value);
  sites.banner = runtime::ReadSetting(state, keys::kLyricsBanner.name, keys::kLyricsBanner.default_value);
  if (sites.search_base.empty() || sites.page_base.empty()) return kNotAvailable;
  const std::string found = GetExternalLyrics(state, sites, Plus(r.gArtist), Plus(r.gAlbum), Plus(r.gTrack));
  const std::size_t bar = found.find('|');
  if (found.empty() || bar == std::string::npos || bar + 1 == found.size()) return kNotAvailable;
  return Breaks(HtmlEscape(found.substr(bar + 1)));
}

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
  if (band.size() >= 5 && band.compare(band.size() - 5, 5, ",+The") == 0) result = band.substr(0, band.size() - 5);
  return result;
}

std::string GetExternalLyrics(RuntimeState& state, const LyricsSites& sites, const std::string& band,
                              const std::string& album, const std::string& song) {
  std::string result;
  runtime::TrapAndLog(state, "GetExternalLyrics",
                      [&] { result = LyricsSearch(state, sites, band, album, song).Run(); });
  return result;
}

void CorvaneWindow(RuntimeState& state, web::RequestContext& r) {
  runtime::TrapAndLog(state, "CorvaneWindow", [&] {
    runtime::DebugLog(state, "Window ClientAction=" + r.gClientAction);
    const std::string content = r.gClientAction == "lyrics" ? LyricsContent(state, r) : BiographyContent(state, r);
    FastString& page = r.gPageBuffer;
    page.Add("<HTML><HEAD>");
    web::WriteBodyTag(state, r);
    page.Add(">");
    page.Add("<font size='2' color='" + HtmlEscape(state.settings.gStyle.tca) + "'>" + content + "</font><br>");
    page.Add("<center><form method='get' action='/kvoMusic/kvoMusic.asp'>");
    page.Add("<input type='button' name='nowplaying' value='Return' onclick='this.form.submit()'>");
    page.Add("<input type='hidden' name='Frame' value='R1C2B'>");
    page.Add("</form></center></BODY></HTML>");
  });
}

}  // namespace kvo::frames
