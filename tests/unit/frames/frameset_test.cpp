/*
 * Tests the frameset returned when no Frame is given, and several of the small frames inside it:
 * background, header, volume and player icons. Get produces every page from state_, and the tests
 * compare whole pages where they are short and search for fragments where they are long. Sending a
 * ClientAction to the icons frame chooses a player instead; the effects are then read from the
 * client's slot entry, the INI setting and the calls on pla_.
 */
#include "frame_fixture.h"

namespace kvo::frames {
namespace {

class FramesetTest : public FrameFixture {};

// The sizes the frameset gives each screen size with the default lists.
TEST_F(FramesetTest, SizesPerScreenIndex) {
  struct Case {
    int index;
    std::string outer, left, cover, right, strip;
  };
  // The sizes have to add up. For screen 0 the width 625 less the cover's 211 leaves 414, which
  // the strip splits into 350 + 64, and the cover height 211 is split into 176 + 35. For screen 3
  // it is 1020 - 401 = 619 = 555 + 64, and 401 = 366 + 35. The eleven leading zero rows belong to
  // the hidden frames.
  const Case cases[] = {
      {0, "cols = '625,*'", "rows = '0,0,0,0,0,0,0,0,0,0,0,90,1,45,45,0,211,105,*'", "cols = '211,414'",
       "rows = '176,35'", "cols='350,64'"},
      {3, "cols = '1020,*'", "rows = '0,0,0,0,0,0,0,0,0,0,0,130,1,55,55,0,401,105,*'", "cols = '401,619'",
       "rows = '366,35'", "cols='555,64'"},
  };
  for (const Case& c : cases) {
    state_.settings.gClientScreens["10.0.0.5"] = c.index;
    const std::string page = Get({});
    SCOPED_TRACE(c.index);
    for (const std::string& part : {c.outer, c.left, c.cover, c.right, c.strip}) {
      EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    // Comparing the position with 0 means the page must start with this text, not merely contain
    // it.
    EXPECT_EQ(page.find("<html><head><title>kvoMusic Now Playing</title></head><frameset"), 0u);
    // The blank after "<frame" keeps "<frameset" tags out of this count.
    EXPECT_EQ(Count(page, "<frame name"), 23);
    EXPECT_EQ(Count(page, "<frameset"), Count(page, "</frameset>"));
    // Eleven hidden frames come first; hWMP is the only one with a page.
    const std::string before_header = page.substr(0, page.find("name = 'FR0'"));
    EXPECT_EQ(Count(before_header, "<frame name"), 11);
    EXPECT_EQ(Count(before_header, "src="), 1);
    EXPECT_NE(before_header.find("<frame name = 'hWMP'  src='/kvoMusic/kvoMusic.asp?Frame=WMP'"), std::string::npos);
    EXPECT_EQ(Count(page, "scrolling = 'auto'"), 1);
    EXPECT_NE(page.find("<frame name = 'FR1C2B'  src='/kvoMusic/kvoMusic.asp?Frame=R1C2B'    scrolling = 'auto'"),
              std::string::npos);
    EXPECT_NE(page.find("<frame name = 'FB2'  src='/kvoMusic/kvoMusic.asp?Frame=B2'    scrolling = 'no' "
                        "marginheight = 0></frameset></html>"),
              std::string::npos);
  }
}

TEST_F(FramesetTest, AScreenIndexTheListsLackIsLoggedAndUsesTheFirstEntry) {
  state_.settings.gClientScreens["10.0.0.5"] = 2;
  // Only this list is too short for index 2, so only its value falls back: the links row is still
  // 130 and the width still 800, giving 800 - 211 = 589 for the second column.
  state_.settings.gRowCover = {"211"};
  const std::string page = Get({});
  EXPECT_NE(page.find("rows = '0,0,0,0,0,0,0,0,0,0,0,130,1,45,45,0,211,105,*'"), std::string::npos);
  EXPECT_NE(page.find("cols = '211,589'"), std::string::npos);
  EXPECT_TRUE(LoggedStarting("kvoMusic", "CorvaneHTML"));
}

TEST_F(FramesetTest, BackgroundPagesAreTheBodyTagAlone) {
  // With bga empty the body tag is expected to carry the colour alone, without a background
  // attribute.
  state_.settings.gStyle.bga = "";
  state_.settings.gStyle.bca = "#102030";
  EXPECT_EQ(Get({{"Frame", "B1"}}), "<HTML><HEAD></HEAD><BODY bgcolor='#102030'></BODY></HTML>");
  EXPECT_EQ(Get({{"Frame", "B2"}}), Get({{"Frame", "B1"}}));
  // Frame names are case-sensitive: an unknown one gives an empty response and a log entry.
  EXPECT_EQ(Get({{"Frame", "b1"}}), "");
  EXPECT_TRUE(Logged("kvoMusic", "Frame b1 not recognized"));
}

TEST_F(FramesetTest, HeaderFrameOpensWithTheStyleBackground) {
  const std::string page = Get({{"Frame", "R0"}});
  EXPECT_NE(page.find("bgcolor='#000000' background='/kvoMusic/backs/d01_bg.gif'"), std::string::npos) << page;
  EXPECT_NE(page.find("kvoMusic/styleNoBody.css"), std::string::npos);
  // The closing tags are 14 characters long, so this checks that nothing follows them.
  EXPECT_EQ(page.substr(page.size() - 14), "</BODY></HTML>");
}

TEST_F(FramesetTest, VolumeFrame) {
  // Markup characters in the volume show that the text is escaped before it reaches the page.
  m3u_->volume = "<7>";
  // Until gShowVolume is set, the frame is just an empty body with the background.
  EXPECT_EQ(Get({{"Frame", "R1C2V"}}),
            "<HTML><HEAD></HEAD><BODY bgcolor='#000000' "
            "background='/kvoMusic/backs/d01_bg.gif'></BODY></HTML>");
  state_.settings.gShowVolume = true;
  EXPECT_NE(Get({{"Frame", "R1C2V"}}).find("<font size='1' color='#aaccff'> Volume</font><br><b><font size='3' "
                                           "color='#aaccff'>&lt;7&gt;</font></b>"),
            std::string::npos);
  // Any action sent to this frame gets an empty response, even while the volume is shown.
  EXPECT_EQ(Get({{"Frame", "R1C2V"}, {"ClientAction", "x"}}), "");
}

TEST_F(FramesetTest, PlayerIconsPage) {
  // One player: no icons, but the poll is still installed on load.
  state_.slots.gPlayerTotal = 1;
  std::string page = Get({{"Frame", "R1C2C"}});
  // The 1 is the slot the client is mapped to, not the number of players.
  EXPECT_NE(page.find(" var sel='player1';"), std::string::npos);
  EXPECT_NE(page.find(" onLoad='document.hidden.submit()'><form name='hidden' target='hWDT'"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 14), "</BODY></HTML>");
  EXPECT_EQ(Count(page, "<img"), 0);

  // Three configured, one of them disabled: the two enabled ones, the
  // client's marked.
  state_.slots.gPlayerTotal = 3;
  state_.slots.gMaxPlayer = 2;
  // The slot is filled but its enabled flag is left unset, so its icon must not appear.
  state_.slots.Put(2, std::make_shared<RecordingPlayer>("wmp.gif", ".m3u"));
  page = Get({{"Frame", "R1C2C"}});
  // The icons come after the closing tags, so the comparison starts 14 characters past them and
  // covers the rest of the page. Slot 1 is the client's, and its image name gets an S before the
  // extension: 02_WinampS.gif next to the plain 02_cdj.gif.
  EXPECT_EQ(page.substr(page.find("</BODY></HTML>") + 14),
            "<img name='l0' src='/kvoMusic/images/blank5x5.gif' width='5' height='5'>"
            "<a href=\"javascript:SubmitHidden('0')\"><img name='player0' border='0' "
            "src='/kvoMusic/buttons/02_cdj.gif' height='35' alt='/opt/player&#39;s &quot;x&quot;.exe'></a>"
            "<img name='r0' src='/kvoMusic/images/blank5x5.gif' width='5' height='5'>"
            "<img name='l1' src='/kvoMusic/images/blank5x5.gif' width='5' height='5'>"
            "<a href=\"javascript:SubmitHidden('1')\"><img name='player1' border='0' "
            "src='/kvoMusic/buttons/02_WinampS.gif' height='35' alt='/opt/player&#39;s &quot;x&quot;.exe'></a>"
            "<img name='r1' src='/kvoMusic/images/blank5x5.gif' width='5' height='5'>");
}

TEST_F(FramesetTest, PlayerChoices) {
  state_.slots.gMaxPlayer = 2;
  state_.slots.Put(2, std::make_shared<RecordingPlayer>("wmp.gif", ".m3u"));  // not enabled
  struct Case {
    std::string action;
    int chosen;  // -1: ignored
  };
  // Each "player" is removed and the rest read as a slot number, so "playerplayer0" and "player 0"
  // both choose 0. The match is case-sensitive. Slot 3 lies above gMaxPlayer, slot 2 is in range
  // but not enabled, and "x" and "-1" are no slots.
  const Case cases[] = {{"player0", 0}, {"playerplayer0", 0}, {"player 0", 0}, {"Player0", -1}, {"player3", -1}, {"player2", -1}, {"playerx", -1}, {"player-1", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Back to slot 1 on each pass, or an ignored action after an accepted one would find slot 0
    // and fail.
    state_.web.gClientPlayers["10.0.0.5"] = 1;
    pla_->calls.clear();
    EXPECT_EQ(Get({{"Frame", "R1C2C"}, {"ClientAction", c.action}}), "");
    if (c.chosen < 0) {
      EXPECT_EQ(state_.web.gClientPlayers["10.0.0.5"], 1);
      EXPECT_TRUE(pla_->calls.empty());
      continue;
    }
    EXPECT_EQ(state_.web.gClientPlayers["10.0.0.5"], c.chosen);
    EXPECT_EQ(pla_->calls, std::vector<std::string>{"LoadPlayer"});
    // The setting keeps the remaining text and not the parsed number: "player 0" stores the 0 with
    // its leading blank.
    EXPECT_EQ(Host().GetINISetting("Player", "10.0.0.5", "", "kvoMusic.ini"), ReplaceAll(c.action, "player", ""));
  }
}

TEST_F(FramesetTest, APlayerChoiceVetoedByTheScriptIsKeptButNotLoaded) {
  // The hook receives the slot as text and returns false for '0', which blocks LoadPlayer but not
  // the change of the client's slot.
  UseScript("function LoadPlayer(slot) return slot ~= '0' end");
  Get({{"Frame", "R1C2C"}, {"ClientAction", "player0"}});
  EXPECT_EQ(state_.web.gClientPlayers["10.0.0.5"], 0);
  EXPECT_TRUE(pla_->calls.empty());
}

}  // namespace
}  // namespace kvo::frames
