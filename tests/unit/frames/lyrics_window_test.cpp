/*
 * Runs the lyrics search and its window against small loopback servers, then checks the HTTP
 * download and the HTML sanitizer. A test registers pages with the canned server, calls the search
 * directly or draws the window, and compares the text it gets with the requests the server
 * recorded. Server threads and tests share the page, request and connection lists, so access to
 * those goes through a mutex. The window searches in the background, so a test that wants its
 * final page polls until the page stops asking for a refresh.
 */
#include "frames/lyrics_window.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "../web/web_fixture.h"
#include "common/file_descriptor.h"
#include "frames/html_sanitizer.h"
#include "platform/db/database.h"
#include "platform/http/http_get.h"
#include "runtime/library/library_database.h"
#include "support/eventually.h"
#include "support/loopback_listener.h"

namespace kvo::frames {
namespace {

// A small HTTP server on 127.0.0.1 that answers canned pages by path and
// query ("/search.html?band=..."), 404 otherwise, and records every request.
class CannedSite {
 public:
  CannedSite() : thread_([this] { Serve(); }) {}
  // A thread blocked in accept does not see the flag, so shutting the listener down is what makes
  // accept fail. The flag covers a thread that is busy with a request at that moment and leaves at
  // the next loop check. The join must finish before the members are destroyed.
  ~CannedSite() {
    stop_ = true;
    listener_.Shutdown();
    thread_.join();
  }

  std::string Base() const { return listener_.Base(); }
  void Page(const std::string& target, const std::string& body) {
    std::lock_guard lock(mutex_);
    pages_[target] = body;
  }
  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      const FileDescriptor client(::accept(listener_.Fd(), nullptr, nullptr));
      if (!client.IsOpen()) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(client.Get(), buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // Takes the text between the first two blanks: for "GET /small HTTP/1.1" start is 4 and the
      // target is "/small". Without a blank, find gives npos, adding 1 wraps to 0, and the whole
      // request becomes the target.
      const std::size_t start = request.find(' ') + 1;
      const std::string target = request.substr(start, request.find(' ', start) - start);
      std::string body;
      bool found = false;
      {
        // The request is recorded even when the answer will be a 404, so tests can count failed
        // searches too. Copying the body here lets the write below run without the lock.
        std::lock_guard lock(mutex_);
        requests_.push_back(target);
        const auto page = pages_.find(target);
        found = page != pages_.end();
        if (found) body = page->second;
      }
      const std::string answer = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                 "\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body;
      (void)!::write(client.Get(), answer.data(), answer.size());
    }
  }

  test::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  std::vector<std::string> requests_;
  std::thread thread_;  // last: it uses the others
};

// A site on 127.0.0.1 that takes every connection and never answers; counts
// them.
class SilentSite {
 public:
  // Moving the descriptor into the list keeps the connection open. If it closed at the end of the
  // round, the client would see the connection end and fail at once instead of waiting.
  SilentSite()
      : thread_([this] {
          for (;;) {
            FileDescriptor client(::accept(listener_.Fd(), nullptr, nullptr));
            if (!client.IsOpen()) return;
            std::lock_guard lock(mutex_);
            clients_.push_back(std::move(client));
          }
        }) {}
  ~SilentSite() {
    listener_.Shutdown();
    thread_.join();
  }
  std::string Base() const { return listener_.Base(); }
  std::size_t Connections() {
    std::lock_guard lock(mutex_);
    return clients_.size();
  }

 private:
  test::LoopbackListener listener_;
  std::mutex mutex_;
  std::vector<FileDescriptor> clients_;
  std::thread thread_;  // last: it uses the others
};

const std::string kId(40, 'A');
const std::string kListId(40, 'B');
// Lyrics of more than 80 characters after "Band:", as the page site gives them.
const std::string kLyricsPage =
    "<html>LYRICS-SITE.example<pre>Band: Kestrels\r\nSong: Fly\r\n<i>high</i> & low | still "
    "<b>flying</b> over the hills and far away, far away, far away</pre>";

class LyricsTest : public web::WebFixture {
 protected:
  // One server plays both sites, so its request list holds searches and lyrics pages in the order
  // they were made.
  LyricsTest() {
    sites_.search_base = site_.Base();
    sites_.page_base = site_.Base();
    sites_.banner = "lyrics-site.example";
  }
  std::string Lyrics(const std::string& band, const std::string& album, const std::string& song) {
    return GetExternalLyrics(sites_, band, album, song, {std::chrono::steady_clock::now() + std::chrono::minutes(1)},
                             failures_);
  }
  bool Failed(const std::string& what) const {
    return std::any_of(failures_.begin(), failures_.end(), [&](const auto& failure) { return failure.what == what; });
  }
  // The lyrics window for the request's track once its web search is done:
  // until then the window asks again, as its page does.
  std::string Window() {
    std::string page;
    const bool done = test::Eventually(
        [&] {
          r_.gPageBuffer.Reset();
          CorvaneWindow(state_, r_);
          page = r_.gPageBuffer.Value();
          return page.find("http-equiv='refresh'") == std::string::npos;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(20));
    return done ? page : "still searching";
  }
  std::vector<std::string> Searches() {
    std::vector<std::string> searches;
    for (const std::string& request : site_.Requests()) {
      // 13 is the length of "/search.html?", so only the query is kept; requests for lyrics pages
      // are left out.
      if (request.rfind("/search.html?", 0) == 0) searches.push_back(request.substr(13));
    }
    return searches;
  }

  CannedSite site_;
  LyricsSites sites_;
  std::vector<BackgroundJobs::Failure> failures_;
};

TEST_F(LyricsTest, SoundexHitFetchesTheCleanedLyrics) {
  // The arguments are already in query form: the plus signs stay, but the apostrophe goes out as
  // %27. The page must be registered under that exact target or the server answers 404.
  site_.Page("/search.html?band=The+Kestrels&album=Sky&song=Fly%27s+Way&match=soundex",
             "<p>Rate this song</p><a href='text.html?id=" + kId + "'>");
  site_.Page("/text.html?id=" + kId, kLyricsPage);
  const std::string found = Lyrics("The+Kestrels", "Sky", "Fly's+Way");
  // From three characters before "Band:", banner, bold and slashes gone.
  EXPECT_EQ(found,
            "WEB1|re>Band: Kestrels\r\nSong: Fly\r\n<i>high<i> & low | still flying over the hills and far "
            "away, far away, far away<pre>");
}

TEST_F(LyricsTest, TheBandsSearchUnderBothNamesAndAShortPageIsTriedThrice) {
  EXPECT_EQ(Lyrics("The+Kestrels", "Sky", "Fly"), "");
  // With no page registered, the whole chain of fallbacks runs. Searches come in pairs, first the
  // name as given and then without its The: soundex with the album, soundex without it, then
  // perfect matching. The pair without a band is the same query twice, because the name was all
  // that set the two apart.
  EXPECT_EQ(Searches(), (std::vector<std::string>{
                            "band=The+Kestrels&album=Sky&song=Fly&match=soundex",
                            "band=Kestrels&album=Sky&song=Fly&match=soundex",
                            "band=The+Kestrels&album=&song=Fly&match=soundex",
                            "band=Kestrels&album=&song=Fly&match=soundex",
                            "band=&album=&song=Fly&match=perfect",
                            "band=&album=&song=Fly&match=perfect",
                            "band=The+Kestrels&album=&song=Fly&match=perfect",
                            "band=Kestrels&album=&song=Fly&match=perfect",
                        }));
  EXPECT_TRUE(Failed("GetURL"));
  EXPECT_EQ(StripThe("Kestrels,+The"), "Kestrels");
  EXPECT_EQ(StripThe("the+Kestrels"), "the+Kestrels");

  // A single-song answer and a list in which the band's entry is found: the
  // list wins. Its page is too short every time; the next search runs.
  site_.Page("/search.html?band=Kestrels&album=Sky&song=Fly&match=soundex",
             "Rate this song text.html?id=" + kId + " Page 1, matches: band=Other search.html?id=" +
                 std::string(40, 'C') + " band=kestrels search.html?id=" + kListId);
  site_.Page("/text.html?id=" + kListId, "Band: short");
  // Before this search, the soundex one without the album gets a 404. This perfect match then
  // leads to the full text, and the result starts with WEB2| where the soundex hit gave WEB1|.
  site_.Page("/search.html?band=&album=&song=Fly&match=perfect", "Rate this song text.html?id=" + kId);
  site_.Page("/text.html?id=" + kId, kLyricsPage);
  EXPECT_EQ(Lyrics("Kestrels", "Sky", "Fly").substr(0, 5), "WEB2|");
  int short_tries = 0;
  for (const std::string& request : site_.Requests()) short_tries += request == "/text.html?id=" + kListId;
  EXPECT_EQ(short_tries, 3);
}

TEST_F(LyricsTest, WindowShowsEscapedLyricsOrTheSorryTexts) {
  // The path must be set before InitLibraryDatabase runs, and the row inserted further down needs
  // the tables from that call.
  state_.settings.gLibraryDatabase = (home_ / "library.db").string();
  runtime::InitLibraryDatabase(state_);
  SetSetting("LyricsSearchURL", site_.Base());
  SetSetting("LyricsPageURL", site_.Base());
  // Found by the search without the album, after one that fails.
  site_.Page("/search.html?band=Kestrels&album=&song=Fly&match=soundex", "Rate this song text.html?id=" + kId);
  site_.Page("/text.html?id=" + kId, kLyricsPage);
  r_.gArtist = "Kestrels";
  r_.gAlbum = "Sky";
  r_.gTrack = "Fly";
  r_.gClientAction = "lyrics";
  std::string page = Window();
  // Lyrics are escaped as a whole, so even an i tag shows as text, and only the line breaks become
  // markup. Biographies, further down, keep a b tag but have script tags turned into text.
  EXPECT_NE(page.find(">re&gt;Band: Kestrels<br>Song: Fly<br>&lt;i&gt;high&lt;i&gt; &amp; low | still flying"),
            std::string::npos)
      << page;
  // The search's failed download is logged by the request that shows it.
  EXPECT_TRUE(LoggedStarting("kvoMusic", "GetURL")) << ::testing::PrintToString(LogLines());
  EXPECT_NE(page.find("<input type='button' name='nowplaying' value='Return' onclick='this.form.submit()'>"
                      "<input type='hidden' name='Frame' value='R1C2B'>"),
            std::string::npos);

  // No artist: no search.
  r_.gArtist.clear();
  r_.gPageBuffer.Reset();
  const std::size_t before = site_.Requests().size();
  CorvaneWindow(state_, r_);
  EXPECT_NE(r_.gPageBuffer.Value().find("Lyrics not available from CDJ or FullSearch of Web"), std::string::npos);
  EXPECT_EQ(site_.Requests().size(), before);

  // Biographies: a short text only, then no row at all.
  {
    db::Database db = db::Database::Open(state_.settings.gLibraryDatabase);
    db.ExecuteCommand(
        "INSERT INTO SpinnerArtist (Artist, ShortBio) VALUES ('Kestrels', '<b>Birds</b><script>x</script>')");
  }
  // Case matters in the action: lower-case lyrics opened the lyrics window above, while Lyrics
  // with a capital leads to the biography, just as bio does.
  for (const char* action : {"bio", "Lyrics"}) {
    r_.gArtist = "Kestrels";
    r_.gClientAction = action;
    r_.gPageBuffer.Reset();
    CorvaneWindow(state_, r_);
    page = r_.gPageBuffer.Value();
    EXPECT_NE(page.find("<b>Birds</b>&lt;script&gt;x&lt;/script&gt;<br>--------------------------- Long Version "
                        "-----------------------------<br><center>Sorry, No (Long) BIO Information Available</center>"),
              std::string::npos)
        << page;
  }
  // gClientAction still holds Lyrics from the last round, so this asks for a biography again, now
  // for an artist without a row.
  r_.gArtist = "Nobody";
  r_.gPageBuffer.Reset();
  CorvaneWindow(state_, r_);
  EXPECT_NE(r_.gPageBuffer.Value().find("<center>Sorry, No BIO Information Available</center><br><br>----"),
            std::string::npos);
}

// A site that never answers: the window answers at once that it is
// searching; the search is bounded as a whole (one download of a search
// given a second gets that second, not five); a stop ends it.
TEST_F(LyricsTest, ASilentSiteNeitherHoldsTheWindowNorOutlastsTheBound) {
  SilentSite silent;
  sites_.search_base = sites_.page_base = silent.Base();
  // The deadline covers the search as a whole. The first download uses up the entire second, so no
  // further connection follows, and both the download and the search are reported as failures.
  const auto soon = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  EXPECT_EQ(GetExternalLyrics(sites_, "Kestrels", "Sky", "Fly", {soon}, failures_), "");
  EXPECT_EQ(silent.Connections(), 1u);
  EXPECT_TRUE(Failed("GetURL"));
  EXPECT_TRUE(Failed("GetExternalLyrics"));

  std::atomic<bool> stop{false};
  // One connection is left from the search above, so a count of 2 means the new search has
  // connected and is waiting for an answer when the flag is set. The 30 seconds stay below the
  // search's own minute, so the stop comes first even if that connection is never made.
  std::thread stopper([&] {
    test::Eventually([&] { return silent.Connections() >= 2; }, std::chrono::seconds(30));
    stop = true;
  });
  const auto later = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  EXPECT_EQ(GetExternalLyrics(sites_, "Kestrels", "Sky", "Fly", {later, &stop}, failures_), "");
  // The thread holds references to stop and silent, so it is joined while both are alive. A count
  // still at 2 shows that no other download was begun after the stop.
  stopper.join();
  EXPECT_EQ(silent.Connections(), 2u);

  SetSetting("LyricsSearchURL", silent.Base());
  SetSetting("LyricsPageURL", silent.Base());
  r_.gArtist = "Kestrels";
  r_.gTrack = "Fly";
  r_.gClientAction = "lyrics";
  for (int request = 0; request < 2; ++request) {
    r_.gPageBuffer.Reset();
    CorvaneWindow(state_, r_);
    const std::string page = r_.gPageBuffer.Value();
    EXPECT_NE(page.find("<meta http-equiv='refresh' content='1;url=/kvoMusic/kvoMusic.asp?Frame=Window&amp;"
                        "ClientAction=lyrics'>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("Searching the lyrics sites..."), std::string::npos);
  }
  // The search, still running, ends with the plug-in's state.
}

TEST(HttpGetTest, RefusesOtherSchemesLargeAnswersAndErrors) {
  CannedSite site;
  site.Page("/small", "hello");
  site.Page("/large", std::string(2000, 'x'));
  // Base ends in a slash, so the names are appended without one and the server still looks up
  // "/small".
  EXPECT_EQ(http::Get(site.Base() + "small"), "hello");
  http::GetOptions options;
  options.max_bytes = 1000;
  for (const std::string& url : {site.Base() + "large", site.Base() + "missing", std::string("file:///etc/passwd"),
                                 std::string("ftp://127.0.0.1/x")}) {
    EXPECT_THROW(http::Get(url, options), std::runtime_error) << url;
  }
}

TEST(HtmlSanitizerTest, KeepsOnlyTheAllowList) {
  // A permitted tag is written in lower case, and a self-closing br loses its slash. A tag with a
  // refused attribute becomes text as a whole, yet its end tag stays a tag. Entities already
  // present are kept and only a bare ampersand is escaped, so escaped text is not escaped twice.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<b>bold</b><BR><i>x</i>", "<b>bold</b><br><i>x</i>"},
      {"<br/> <p>para</p>", "<br> <p>para</p>"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<b onclick='x'>y</b>", "&lt;b onclick='x'&gt;y</b>"},
      {"<a href=\"https://example.org/a?b=1&c=2\">link</a>", "<a href=\"https://example.org/a?b=1&amp;c=2\">link</a>"},
      {"<a href='javascript:alert(1)'>x</a>", "&lt;a href='javascript:alert(1)'&gt;x</a>"},
      {"Tom &amp; Jerry & co &#39; \"q\"", "Tom &amp; Jerry &amp; co &#39; &quot;q&quot;"},
      {"<!-- c --> 1 < 2", "&lt;!-- c --&gt; 1 &lt; 2"},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(SanitizeHtml(html), expected) << html;
}

}  // namespace
}  // namespace kvo::frames
