/*
 * Checks the now-playing frame: its text, its script clock, the lyrics and biography markers, the
 * font sizes and the clicks on its graphic button. The fixture fills a small database and gives
 * the m3u player a playlist record and a current-track record. A test changes those records or the
 * settings, requests the frame through Get and searches the returned page. The clock helpers and
 * the length thresholds are also called directly.
 */
#include "frame_fixture.h"
#include "frames/now_playing_times.h"
#include "platform/db/database.h"

namespace kvo::frames {
namespace {

class NowPlayingTest : public FrameFixture {
 protected:
  NowPlayingTest() {
    state_.settings.gLibraryDatabase = (home_ / "library.db").string();
    // The rows serve both outcomes: track 3 has lyrics and track 4 has an empty text, while one
    // artist has a short biography and Blank has only spaces, which must count as none.
    db::Database db = db::Database::Open(state_.settings.gLibraryDatabase, db::OpenMode::kCreate);
    db.ExecuteScript(
        "CREATE TABLE Tracks (CDJID TEXT, Track INTEGER, Title TEXT, Lyrics TEXT);"
        "CREATE TABLE SpinnerArtist (Artist TEXT, ArtistID TEXT, ShortBio TEXT, LongBio TEXT);"
        "INSERT INTO Tracks VALUES ('C1', 3, 'Song', 'la la'), ('C1', 4, 'Other', '');"
        "INSERT INTO SpinnerArtist VALUES ('The \"Band\"', '1', 'short', NULL), ('Blank', '2', '  ', NULL);");
    m3u_->status = "playing";
    m3u_->playlist = Record({"", "Start of Playlist", "/m3u/Mix.m3u", "Mix.m3u", "1", "Next Band", "Prev Band", "",
                             "", "Next <Song>", "Prev Song", "2", "0", "0", "1", "A", "B", "C", "End of Playlist"});
    Current("The \"Band\"", "Song", "3", "03:25", "04:10");
  }

  void Current(const std::string& artist, const std::string& track, const std::string& number,
               const std::string& played, const std::string& length) {
    // The record holds the length before the played time, the reverse of the parameter order.
    // Swapping them here would make the clock start at the track's end.
    m3u_->current = Record({"", "C1", number, "", artist, "Album & Co", track, length, played, ""});
  }

  static std::string Script(const std::string& page) {
    const auto start = page.find("<SCRIPT");
    return start == std::string::npos ? std::string() : page.substr(start, page.find("</SCRIPT>") - start);
  }
};

TEST_F(NowPlayingTest, PageWithClockMarkersAndNeighbours) {
  const std::string page = Get({{"Frame", "R1C2B"}});
  const std::string script = Script(page);
  EXPECT_NE(script.find("var playing = 1;var eSecsTens = \"2\";var eSecsOnes = \"5\";var eMinsTens = \"0\";"
                        "var eMinsOnes = \"3\";var tSecsTens = \"1\";var tSecsOnes = \"0\";var tMinsTens = \"0\";"
                        "var tMinsOnes = \"4\";"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("n7 = new Image(); n7.src=\"/kvoMusic/numbers/10_num7.gif\";"), std::string::npos);
  EXPECT_NE(page.find(" onLoad='elapsed()'>"), std::string::npos);
  EXPECT_NE(page.find("<font size='2' color='#ffffff'> Artist: </font><font size='5' color='#aa45ff'><i>The "
                      "&quot;Band&quot;</i></font><br>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<i>Album &amp; Co</i>"), std::string::npos);
  EXPECT_NE(page.find("<font size='3' color='#aaccff'><b>L</b></font>"), std::string::npos);
  EXPECT_NE(page.find("<font size='3' color='#aa45ff'><b>B</b></font>"), std::string::npos);
  EXPECT_NE(page.find("<font size='1' color='#ffffff'>Next: </font><font size='2' color='#ffffff'>Next Band, Next "
                      "&lt;Song&gt;</font><br>"),
            std::string::npos);
  EXPECT_NE(page.find(" Prev: </font><font size='2' color='ffffff'>Prev Band, Prev Song</font><br>"),
            std::string::npos);
  // Drawing the frame has a side effect: the track's lyrics are stored in the shared web state.
  EXPECT_EQ(state_.web.gLyrics, "la la");
}

TEST_F(NowPlayingTest, NoLyricsNoBiographyNoClock) {
  struct Case {
    std::string artist, track, number, played, status;
    bool exclude;
    bool script, body;
  };
  // The clock script depends on more than the time. At 00:00 it appears only while the track
  // plays, and gExcludeElapsedTime removes it even from a playing track, though the Elapsed: label
  // stays. With neither artist nor track the body is empty, whatever the status and time say.
  const Case cases[] = {
      {"Blank", "Other", "4", "01:00", "playing", false, true, true},  // empty lyrics, blank biography
      // A page written in a playing track's first second runs its clock; a
      // track that does not play shows no time before some has passed.
      {"Blank", "Other", "9", "00:00", "playing", false, true, true},
      {"Blank", "Other", "9", "00:00", "paused", false, false, true},
      {"Blank", "Other", "9", "00:00", "stopped", false, false, true},
      {"Blank", "Other", "", "00:10", "playing", true, false, true},
      {"", "", "3", "00:10", "playing", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.artist + "/" + c.played + "/" + c.status);
    Current(c.artist, c.track, c.number, c.played, "04:10");
    m3u_->status = c.status;
    state_.settings.gExcludeElapsedTime = c.exclude;
    const std::string page = Get({{"Frame", "R1C2B"}});
    EXPECT_EQ(!Script(page).empty(), c.script);
    EXPECT_EQ(page.find("onLoad") != std::string::npos, c.script);
    EXPECT_EQ(page.find("<b>L</b>"), std::string::npos);
    EXPECT_EQ(page.find("<b>B</b>"), std::string::npos);
    EXPECT_EQ(page.find("Elapsed:") != std::string::npos, c.body);
    if (!c.body) {
      EXPECT_EQ(page,
                "<HTML><HEAD></HEAD><BODY bgcolor='#000000' background='/kvoMusic/backs/d01_bg.gif'>"
                "</BODY></HTML>");
    }
  }
}

TEST_F(NowPlayingTest, ClockTimes) {
  struct Case {
    std::string time, played;
    std::string digits;
  };
  // A plain number is taken as seconds: 205 is 3 * 60 + 25, so 03:25, and 6000 would be 100:00 but
  // stops at 99:59. Text with a colon passes unchanged, leading blank included. The digits come
  // from the last two groups, so 1:02:03 gives 0203 and the hour is dropped.
  const Case cases[] = {
      {"03:25", "03:25", "0325"},
      {"205", "03:25", "0325"},
      {"0", "00:00", "0000"},
      {"6000", "99:59", "9959"},
      {" 4:10", " 4:10", "0410"},
      {"1:02:03", "1:02:03", "0203"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const std::string played = PlayedTime(c.time);
    EXPECT_EQ(played, c.played);
    const ClockTime digits = ClockDigits(ReplaceAll(played, " ", ""));
    EXPECT_EQ(std::string({digits.mins_tens, digits.mins_ones, digits.secs_tens, digits.secs_ones}), c.digits);
  }
}

// A player that counts on past the track's end (paused at its last second,
// or late to notice the next track) shows at most the track's length.
TEST_F(NowPlayingTest, ThePlayedTimeNeverPassesTheLength) {
  // The played time is in seconds and the length is a clock text: 700 seconds are 11:40, cut to
  // 4:10 when that length is known.
  const struct {
    const char* played;
    const char* length;
    const char* shown;  // eMinsTens, eMinsOnes, eSecsTens, eSecsOnes
  } cases[] = {
      {"13", "0:12", "0012"},
      {"12", "0:12", "0012"},
      {"11", "0:12", "0011"},
      {"700", "4:10", "0410"},
      {"700", "", "1140"},  // no length known: as played
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.played) + " of " + c.length);
    Current("Blank", "Other", "4", c.played, c.length);
    const std::string script = Script(Get({{"Frame", "R1C2B"}}));
    // The script declares seconds before minutes, hence the index order 2, 3, 0, 1 into the
    // expected digits.
    EXPECT_NE(script.find(std::string("var eSecsTens = \"") + c.shown[2] + "\";var eSecsOnes = \"" + c.shown[3] +
                          "\";var eMinsTens = \"" + c.shown[0] + "\";var eMinsOnes = \"" + c.shown[1] + "\";"),
              std::string::npos)
        << script;
  }
}

// A threshold belongs to the larger size: at screen 0, 34 letters still get size 3 and 35 drop to
// 2. A touch client gets one size more for artist and track alike, as 12 letters show with 6 and 5
// instead of 5 and 4.
TEST_F(NowPlayingTest, FontSizesFollowTheTextLength) {
  struct Case {
    int screen;
    std::size_t artist_length;
    bool touch;
    std::string artist_size, track_size;
  };
  // Thresholds 34, 25, 12 at screen 0; 23, 17, 8 at screen 3 (base size 1).
  const Case cases[] = {
      {0, 34, false, "3", "3"},
      {0, 35, false, "2", "2"},
      {0, 12, false, "5", "4"},
      {0, 13, false, "4", "4"},
      {0, 12, true, "6", "5"},
      {3, 24, false, "3", "3"},
      {3, 8, false, "6", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen) + "/" + std::to_string(c.artist_length));
    state_.settings.gClientScreens["10.0.0.5"] = c.screen;
    request_.variables["HTTP_USER_AGENT"] = c.touch ? "Audrey" : "Chromium";
    // Artist and title share one text so that one length drives both sizes; the two colours tell
    // them apart in the page.
    const std::string text(c.artist_length, 'a');
    Current(text, text, "3", "00:10", "04:10");
    const std::string page = Get({{"Frame", "R1C2B"}});
    EXPECT_NE(page.find("<font size='" + c.artist_size + "' color='#aa45ff'><i>" + text + "</i>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<font size='" + c.track_size + "' color='#aaccff'><i>" + text + "</i>"), std::string::npos);
  }
  // The values fit 34, 25 and 12 scaled by about 0.883 and rounded to the nearest whole number:
  // 30.0, 22.1 and 10.6 give 30, 22 and 11.
  const LengthThresholds size1 = Thresholds(414.0f / 469.0f);
  EXPECT_EQ(size1.long_text, 30);
  EXPECT_EQ(size1.medium, 22);
  EXPECT_EQ(size1.short_text, 11);
}

TEST_F(NowPlayingTest, GraphicButtonHandsThePercentageToTheScript) {
  // The script receives "1", a NUL and the percentage. The Lua literal is joined from two parts
  // because '1\050' would be read as the decimal escape for character 50, not as a NUL followed by
  // 50.
  UseScript(
      "clicks = {} function GraphicButton(p) table.insert(clicks, p) return true end "
      "function LoadPlayer(p) return #clicks == 4 and clicks[1] == '1\\0' .. '50' and clicks[2] == '1\\0' .. '100'"
      " and clicks[3] == '1\\0' .. '100' and clicks[4] == '1\\0' .. '0' end");
  // The button image is 211 wide, so 105 is 49.8 percent and arrives as 50, and 210 is 99.5
  // percent and arrives as 100. Six requests are sent in all, but the script expects exactly four
  // clicks.
  for (const char* x : {"105", "210", "211", "212"}) Get({{"Frame", "R1C1A"}, {"cv.x", x}});
  Get({{"Frame", "R1C1A"}});
  Get({{"Frame", "R1C1A"}, {"cv.x", "abc"}});
  EXPECT_TRUE(LoggedStarting("kvoMusic", "ProcessASP 5"));
  // The script checks what it received when asked to load a player.
  Get({{"Frame", "R1C2C"}, {"ClientAction", "player0"}});
  // The player is called only if the script's LoadPlayer returns true, so this call proves that
  // all four recorded values matched.
  EXPECT_EQ(pla_->calls, std::vector<std::string>{"LoadPlayer"});
}

}  // namespace
}  // namespace kvo::frames
