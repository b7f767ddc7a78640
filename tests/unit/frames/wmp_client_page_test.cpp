#include "frames/wmp_client_page.h"

#include <gtest/gtest.h>

#include "../web/web_fixture.h"
#include "players/player_registry.h"

namespace kvo::frames {
namespace {

// Slots 2 and 3 are media players: 2 plays in the browser, 3 has a program.
class WmpPageTest : public web::WebFixture {
 protected:
  WmpPageTest() {
    SlotTable& slots = state_.slots;
    slots.gMaxPlayer = 3;
    slots.gFirstWMP = 2;
    slots.gPlayerCount[static_cast<int>(PlayerType::WMP)] = 2;
    slots.gExe[3] = "/usr/bin/wmplayer";
    for (const int slot : {2, 3}) {
      slots.gPlayerEnabled[slot] = true;
      slots.Put(slot, PlayerType::WMP);
      slots.SetUp(slot, PlayerType::WMP, slot - 2);
    }
  }

  std::string Request(int current, std::map<std::string, std::string> query) {
    state_.web.gClientPlayers["10.0.0.5"] = static_cast<std::int16_t>(current);
    query["Frame"] = "WMP";
    r_.gPageBuffer.Reset();
    return Get(std::move(query));
  }
};

// Every text appears in `page`, each after the one before.
void ExpectInOrder(const std::string& page, const std::vector<std::string>& texts) {
  std::size_t last = 0;
  for (const std::string& text : texts) {
    const std::size_t at = page.find(text);
    ASSERT_NE(at, std::string::npos) << text << "\n"
                                     << page;
    EXPECT_LE(last, at) << text;
    last = at;
  }
}

TEST_F(WmpPageTest, BrowserSlotGetsThePlayerAndItsReportForm) {
  const std::string page = Request(2, {{"ClientAction", ""}});
  EXPECT_EQ(page.rfind("<HTML><HEAD>\n" + WMPDetectScript(), 0), 0u) << page;
  const std::vector<std::string> order = {
      "function checkWMP()",
      "setTimeout('UpdateStatus()', 2000)",
      "function UpdateStatus()",
      "setTimeout('UpdateStatus()', 1000)",
      "</HEAD>",
      "<BODY onload='checkWMP()'>",
      "<audio ID='player' height='0' width='0'",
      "SRC='/kvoMusic/wmp_player3.js'",
      "<form name='WMPStatus' target='hWMPStatus' action='/kvoMusic/kvoMusic.asp'>",
      "<input type='hidden' name='sourceURL' value=''>",
      "<input type='hidden' name='playState' value=''>",
      "<input type='hidden' name='count' value=''>",
      "<input type='hidden' name='volume' value=''>",
      "<input type='hidden' name='status' value=''>",
      "<input type='hidden' name='ClientAction' value='2'>",
      "<input type='hidden' name='Frame' value='WMP'>",
      "<input type='hidden' name='page' value='",
      "<input type='hidden' name='position' value=''>",
      "</form>\n</BODY></HTML>",
  };
  ExpectInOrder(page, order);
  EXPECT_EQ(page.find("method"), std::string::npos) << "the form sends its fields as query values";
}

TEST_F(WmpPageTest, DetectionScriptKeepsTheVbBranchWithItsClosingTagSplit) {
  const std::string script = WMPDetectScript();
  const std::vector<std::string> order = {
      "var javascriptVersion1_1 = false;",
      "LANGUAGE='JavaScript1.1'",
      "var detectableWithVB = false;",
      "var pluginFound = false;",
      "function goURL(daURL)",
      "function redirectCheck(",
      "function canDetectPlugins()",
      "canPlayType('audio/mpeg')",
      "function detectWindowsMedia(",
      "detectActiveXControl('WMPlayer.OCX.7')",
      "function detectPlugin()",
      "indexOf('MSIE')",
      "'</scr' + 'ipt>'",
  };
  ExpectInOrder(script, order);
  // The only closing script tags are those of the script elements themselves.
  std::size_t closings = 0;
  for (std::size_t p = script.find("</SCRIPT>"); p != std::string::npos; p = script.find("</SCRIPT>", p + 1)) ++closings;
  std::size_t openings = 0;
  for (std::size_t p = script.find("<SCRIPT"); p != std::string::npos; p = script.find("<SCRIPT", p + 1)) ++openings;
  EXPECT_EQ(closings, openings);
  EXPECT_EQ(script.find("</script>"), std::string::npos);
}

TEST_F(WmpPageTest, AnswersNothingOutsideABrowserSlotAndToReports) {
  struct Case {
    int current;
    std::string client_action;
  };
  const std::vector<Case> cases = {
      {3, ""},     // a media player with a program of its own
      {1, ""},     // not a media player
      {2, "2"},    // a report
      {2, "abc"},  // a report that names no slot
      {2, "7"},    // outside the media players
      {3, "2"},    // the current player is no browser's media player
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Request(c.current, {{"ClientAction", c.client_action}, {"status", "y"}}), "")
        << c.current << " " << c.client_action;
  }
}

TEST_F(WmpPageTest, ReportReachesOnlyABrowserSlotInTheMediaPlayerRange) {
  const std::map<std::string, std::string> report = {{"status", "y"}, {"playState", "10"}, {"volume", "50"}};
  const auto Report = [&](int current, const std::string& slot) {
    auto query = report;
    query["ClientAction"] = slot;
    Request(current, query);
    return state_.web.gClientSlots.contains("10.0.0.5");
  };
  EXPECT_FALSE(Report(3, "2")) << "current player not in the browser";
  EXPECT_FALSE(Report(2, "3")) << "reported slot has a program";
  EXPECT_FALSE(Report(2, "1")) << "reported slot is no media player";
  EXPECT_FALSE(Report(2, "2.5"));
  EXPECT_FALSE(Report(2, "x"));
  EXPECT_TRUE(Report(2, "2"));
  EXPECT_EQ(state_.web.gClientSlots.at("10.0.0.5"), 0);
}

// The number a player page bears.
std::string PageNumber(const std::string& page) {
  const std::string field = "name='page' value='";
  const std::size_t at = page.find(field);
  if (at == std::string::npos) return "";
  return page.substr(at + field.size(), page.find('\'', at + field.size()) - at - field.size());
}

// Two pages of one browser (tabs): the newer one's reports reach the
// player; the older one's are answered with the page that stops it, which
// names its own number; another browser's page is not touched.
TEST_F(WmpPageTest, OnlyTheNewestPageOfABrowserReports) {
  const std::string first = PageNumber(Request(2, {{"ClientAction", ""}}));
  const std::string second = PageNumber(Request(2, {{"ClientAction", ""}}));
  ASSERT_FALSE(first.empty());
  ASSERT_NE(first, second);
  const auto report = [&](const std::string& page, const std::string& address = "10.0.0.5") {
    state_.web.gClientPlayers[address] = 2;
    r_.gPageBuffer.Reset();
    return Get({{"Frame", "WMP"}, {"ClientAction", "2"}, {"status", "y"}, {"page", page}}, address);
  };
  const std::string refused = report(first);
  EXPECT_NE(refused.find("== '" + first + "'"), std::string::npos) << refused;
  EXPECT_NE(refused.find("parent.location.replace('/kvoMusic/player_elsewhere.html')"), std::string::npos);
  EXPECT_FALSE(state_.web.gClientSlots.contains("10.0.0.5")) << "the older page's report was taken";
  EXPECT_EQ(report(second), "");
  EXPECT_TRUE(state_.web.gClientSlots.contains("10.0.0.5"));
  // A page of before a restart, or without number, is the browser's page
  // until a page is sent to it; a number that is no number is ignored.
  EXPECT_EQ(report("17", "10.0.0.6"), "");
  EXPECT_TRUE(state_.web.gClientSlots.contains("10.0.0.6"));
  EXPECT_NE(report("", "10.0.0.6"), "");
  EXPECT_EQ(report("1'+x+'", "10.0.0.7"), "");
  EXPECT_FALSE(state_.web.gClientSlots.contains("10.0.0.7"));
}

// The player frame asked while the browser's current player plays elsewhere
// (another player chosen): it answers nothing, and no page of the browser
// plays any more; another browser's page still does.
TEST_F(WmpPageTest, AnotherPlayersFrameEndsTheBrowsersPage) {
  ASSERT_NE(Request(2, {{"ClientAction", ""}}), "");
  state_.web.gPlayerPages["10.0.0.6"] = "17";
  EXPECT_EQ(Request(3, {{"ClientAction", ""}}), "");
  EXPECT_FALSE(state_.web.gPlayerPages.contains("10.0.0.5"));
  EXPECT_TRUE(state_.web.gPlayerPages.contains("10.0.0.6"));
}

// A new page drops what was queued for the page before it.
TEST_F(WmpPageTest, ANewPageDropsTheCommandsQueuedForTheOneBefore) {
  state_.web.gClientSlots["10.0.0.5"] = 4;
  std::string& queued = state_.web.gClientCommands[2][4];
  queued = "Frame.name=hWMP|player.controls=pause|";
  Request(2, {{"ClientAction", ""}});
  EXPECT_EQ(queued, "");
}

}  // namespace
}  // namespace kvo::frames
