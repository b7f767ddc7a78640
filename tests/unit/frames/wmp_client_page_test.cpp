#include "frames/wmp_client_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "../web/web_fixture.h"
#include "players/player_registry.h"
#include "players/wmp/wmp_player.h"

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

// The text of a script the page names (its web path), as the build gives it
// to the host folder.
std::string ServedScript(const std::string& web_path) {
  std::ifstream file(std::filesystem::path(KVO_SOURCE_DIR) / "data" / "html" / web_path.substr(1), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// `script` without its comment lines.
std::string CodeOf(const std::string& script) {
  std::istringstream lines(script);
  std::string code;
  for (std::string line; std::getline(lines, line);) {
    if (line.find_first_not_of(' ') == line.find("//")) continue;
    code += line + "\n";
  }
  return code;
}

// The web paths of the scripts `page` loads, in their order.
std::vector<std::string> ScriptsNamed(const std::string& page) {
  std::vector<std::string> paths;
  const std::string src = "SRC='";
  for (std::size_t at = page.find(src); at != std::string::npos; at = page.find(src, at + 1)) {
    const std::size_t from = at + src.size();
    paths.push_back(page.substr(from, page.find('\'', from) - from));
  }
  return paths;
}

// How often `text` appears in `page`.
std::size_t Count(const std::string& page, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = page.find(text); at != std::string::npos; at = page.find(text, at + 1)) ++count;
  return count;
}

TEST_F(WmpPageTest, BrowserSlotGetsThePlayerAndItsReportForm) {
  const std::string page = Request(2, {{"ClientAction", ""}});
  EXPECT_EQ(page.rfind("<HTML><HEAD>\n", 0), 0u) << page;
  const std::vector<std::string> order = {
      "var javascriptVersion1_1 = false;",
      "<SCRIPT LANGUAGE='JavaScript1.1'>\njavascriptVersion1_1 = true;",
      "SRC='/kvoMusic/wmp_detect.js'",
      "SRC='/kvoMusic/wmp_page2.js'",
      "</HEAD>",
      "<BODY onload='checkWMP()'>",
      "<audio ID='player' height='0' width='0'",
      "SRC='/kvoMusic/wmp_player6.js'",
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
      "<input type='hidden' name='playlist' value=''>",
      "<input type='hidden' name='event' value=''>",
      "<input type='hidden' name='before' value=''>",
      "<input type='hidden' name='again' value=''>",
      "</form>\n</BODY></HTML>",
  };
  ExpectInOrder(page, order);
  EXPECT_EQ(Count(page, "<SCRIPT"), Count(page, "</SCRIPT>"));
  EXPECT_EQ(Count(page, "function"), 0u) << "the page's functions are served with its scripts";
  // Every script the page names is a file the host folder is given.
  const std::vector<std::string> scripts = ScriptsNamed(page);
  ASSERT_EQ(scripts.size(), 3u) << page;
  std::string served;
  for (const std::string& script : scripts) {
    const std::string text = ServedScript(script);
    EXPECT_NE(text.find("function"), std::string::npos) << script;
    served += CodeOf(text);
  }
  // Nothing another site sets or withholds decides whether the page takes the player.
  for (const std::string_view premise : {"referrer", "opener", "userActivation"}) {
    EXPECT_EQ(page.find(premise), std::string::npos) << premise;
    EXPECT_EQ(served.find(premise), std::string::npos) << premise;
  }
  EXPECT_EQ(page.find("method"), std::string::npos) << "the form sends its fields as query values";
  // A window gone back to asks for a page with a number of its own.
  const std::pair<std::string, std::string> never_kept{"Cache-Control", "no-store"};
  EXPECT_NE(std::find(response_.headers.begin(), response_.headers.end(), never_kept), response_.headers.end());
}

// The page takes the player as it loads, naming the page its tab showed
// before (from the tab's own storage, never its address) and whether it is
// that tab's page made again, then reports every second from two seconds
// on; it says so as it goes, with where it was, and loads its window anew
// when shown again from the browser's cache.
TEST_F(WmpPageTest, PageScriptTakesThePlayerAndReports) {
  const std::string script = ServedScript("/kvoMusic/wmp_page2.js");
  const std::vector<std::string> order = {
      "var taken = false;",
      "function checkWMP()",
      "if (detectWindowsMedia()) document.WMPStatus.status.value = 'y';",
      "function PageBefore(page)",
      "sessionStorage.getItem('kvoPlayerPage')",
      "function MadeAgain()",
      "entry.type == 'reload' || entry.type == 'back_forward'",
      "function TakePlayer()",
      "form.event.value = 'take';",
      "form.before.value = PageBefore(form.page.value);",
      "form.again.value = MadeAgain() ? '1' : '';",
      "setTimeout('UpdateStatus()', 2000)",
      "function ReadPlayer()",
      "form.position.value = player.controls.currentPosition;",
      "function SendStatus()",
      "frame.location.replace(address.href);",
      "function UpdateStatus()",
      "setTimeout('UpdateStatus()', 1000)",
      "addEventListener('pagehide'",
      "'?Frame=WMP&event=left'",
      "'sourceURL', 'playState', 'count', 'position'",
      "addEventListener('pageshow'",
      "window.parent.location.reload();",
  };
  ExpectInOrder(script, order);
  EXPECT_EQ(CodeOf(script).find("location.search"), std::string::npos) << "nothing of the address counts";
}

TEST_F(WmpPageTest, DetectionScriptKeepsTheVbBranchWithItsClosingTagSplit) {
  const std::string script = ServedScript("/kvoMusic/wmp_detect.js");
  const std::vector<std::string> order = {
      "var detectableWithVB = false;",
      "var pluginFound = false;",
      "function goURL(daURL)",
      "if (javascriptVersion1_1) window.location.replace(daURL);",
      "function redirectCheck(",
      "function canDetectPlugins()",
      "canPlayType('audio/mpeg')",
      "function detectWindowsMedia(",
      "detectActiveXControl('WMPlayer.OCX.7')",
      "function detectPlugin()",
      "indexOf('MSIE')",
      "document.writeln('<script language=\"VBscript\">');",
      "'</scr' + 'ipt>'",
  };
  ExpectInOrder(script, order);
  // Written into the page while it is parsed, the one closing tag ends the VBScript element.
  EXPECT_EQ(script.find("</SCRIPT"), std::string::npos);
  EXPECT_EQ(script.find("</script"), std::string::npos);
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
  const std::map<std::string, std::string> report = {
      {"status", "y"}, {"playState", "10"}, {"volume", "50"}, {"page", "7"}};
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

class WmpPagesTest : public WmpPageTest {
 protected:
  WmpPagesTest() {
    state_.web.gPlayerPages.now = [this] { return now_; };
  }

  // A request of a player page of the browser at `address`.
  std::string Send(const std::string& page, std::map<std::string, std::string> query,
                   const std::string& address = "10.0.0.5") {
    state_.web.gClientPlayers[address] = 2;
    query["Frame"] = "WMP";
    query["ClientAction"] = "2";
    query["status"] = "y";
    query["page"] = page;
    r_.gPageBuffer.Reset();
    return Get(std::move(query), address);
  }
  std::string Take(const std::string& page, const std::string& address = "10.0.0.5") {
    return Send(page, {{"event", "take"}}, address);
  }

  runtime::PlayerPages::Clock::time_point now_{std::chrono::hours(1)};
};

// Where the page that asks for the player is sent to say where the music plays.
std::string Elsewhere(const std::string& page, bool moved, bool silent = false) {
  return "parent.location.replace('/kvoMusic/player_elsewhere4.html?slot=2&page=" + page + (moved ? "&moved=1" : "") +
         (silent ? "&silent=1" : "") + "')";
}

// Two pages of one browser (tabs): the first takes the player as it loads;
// the second is answered with the page that stops its player and sends its
// window to say where the music plays, until the household's click there
// gives the player to that window, whose next page takes it; the first page's
// reports are then answered so, saying the music was moved. Another
// browser's page is not touched.
TEST_F(WmpPagesTest, APageTakesThePlayerAsItLoadsOrAtTheHouseholdsClick) {
  const std::string first = PageNumber(Request(2, {{"ClientAction", ""}}));
  const std::string second = PageNumber(Request(2, {{"ClientAction", ""}}));
  ASSERT_FALSE(first.empty());
  ASSERT_NE(first, second);
  EXPECT_FALSE(state_.web.gPlayerPages.Holds("10.0.0.5", first)) << "a page takes the player itself";

  EXPECT_EQ(Take(first), "");
  EXPECT_TRUE(state_.web.gClientSlots.contains("10.0.0.5")) << "the take is its first report";
  const std::string refused = Take(second);
  EXPECT_NE(refused.find("form.page.value == '" + second + "'"), std::string::npos) << refused;
  EXPECT_NE(refused.find(Elsewhere(second, false)), std::string::npos) << refused;
  EXPECT_TRUE(state_.web.gPlayerPages.Holds("10.0.0.5", first));
  EXPECT_EQ(Send(first, {}), "");

  EXPECT_EQ(Send(second, {{"event", "claim"}}), "") << "the old page's word takes nothing";
  EXPECT_TRUE(state_.web.gPlayerPages.Holds("10.0.0.5", first));
  EXPECT_EQ(Send(second, {{"event", "here"}}), "back");
  EXPECT_EQ(Send("5", {{"event", "take"}, {"before", second}}), "");
  EXPECT_TRUE(state_.web.gPlayerPages.Holds("10.0.0.5", "5"));
  const std::string stopped = Send(first, {});
  EXPECT_NE(stopped.find(Elsewhere(first, true)), std::string::npos) << stopped;
  EXPECT_NE(Take(first), "") << "taken once";
  EXPECT_NE(Send("6", {{"event", "take"}, {"before", "5"}}), "") << "a copy of its tab's storage, the holder shown";
  EXPECT_EQ(Send("7", {{"event", "take"}, {"before", "5"}, {"again", "1"}}), "") << "its tab's page made again";
  EXPECT_TRUE(state_.web.gPlayerPages.Holds("10.0.0.5", "7"));

  // A page of before a restart holds the player of a browser none of whose
  // pages does; a number that is no number is ignored.
  EXPECT_EQ(Send("17", {}, "10.0.0.6"), "");
  EXPECT_TRUE(state_.web.gClientSlots.contains("10.0.0.6"));
  EXPECT_NE(Send("18", {}, "10.0.0.6"), "");
  EXPECT_EQ(Send("1'+x+'", {}, "10.0.0.7"), "");
  EXPECT_EQ(Send("", {}, "10.0.0.7"), "");
  EXPECT_FALSE(state_.web.gClientSlots.contains("10.0.0.7"));
}

// The page the player was moved to goes while another player is current
// (its frame emptied): the music stays with its tab, and the page it was
// moved from is not given it back; it leaves with a word: that page, asking,
// is given it back after a short wait. A holder that is silent is said to
// be so, and keeps the player.
TEST_F(WmpPagesTest, APageThatLeavesGivesThePlayerBack) {
  Take("1");
  Send("2", {{"event", "here"}});
  Send("3", {{"event", "take"}, {"before", "2"}});
  EXPECT_EQ(Send("1", {{"event", "waiting"}}), "");
  now_ += std::chrono::seconds(6);
  EXPECT_EQ(Send("1", {{"event", "waiting"}}), "silent");
  EXPECT_EQ(Send("4", {{"event", "waiting"}}), "silent") << "a page that never held it";
  EXPECT_TRUE(state_.web.gPlayerPages.Holds("10.0.0.5", "3"));
  state_.web.gClientPlayers["10.0.0.5"] = 3;
  r_.gPageBuffer.Reset();
  Get({{"Frame", "WMP"}, {"ClientAction", "2"}, {"page", "3"}, {"event", "left"}});
  now_ += std::chrono::seconds(3);
  r_.gPageBuffer.Reset();
  EXPECT_EQ(Get({{"Frame", "WMP"}, {"ClientAction", "2"}, {"page", "1"}, {"event", "waiting"}}), "")
      << "the browser's player is not the current one";
  r_.gPageBuffer.Reset();
  EXPECT_EQ(Get({{"Frame", "WMP"}, {"ClientAction", "2"}, {"page", "1"}, {"event", "here"}}), "");
  EXPECT_EQ(Send("1", {{"event", "waiting"}}), "") << "the music stays with the tab of the other player's choice";
  EXPECT_EQ(Send("5", {{"event", "take"}, {"before", "3"}}), "") << "that tab's page, the browser's player chosen again";
  Send("5", {{"event", "left"}});
  now_ += runtime::PlayerPages::kLeftWait;
  EXPECT_EQ(Send("1", {{"event", "waiting"}}), "back");
  EXPECT_NE(Send("5", {}).find(Elsewhere("5", true)), std::string::npos);
}

// What a tab took belongs to the tab: its next page (naming the page it
// showed before) takes the player once that page left, or made again from
// the tab's history; a page of a tab with a copy of that name while the
// holder is shown is sent aside. The holder goes and no page goes on: the
// pages that wait hear "closed", and the music it played pauses, with the
// slot's pause queued; a silent holder's page is named so in the address of
// the page aside.
TEST_F(WmpPagesTest, ATabsNextPageGoesOnAndAClosedTabStopsTheMusic) {
  Take("1");
  Send("1", {{"sourceURL", "Tone 1"}, {"playState", "3"}, {"position", "4"}});
  EXPECT_NE(Send("2", {{"event", "take"}, {"before", "1"}}).find(Elsewhere("2", false)), std::string::npos);
  EXPECT_EQ(Send("3", {{"event", "take"}, {"before", "1"}, {"again", "1"}}), "") << "a reload";
  EXPECT_TRUE(state_.web.gPlayerPages.Holds("10.0.0.5", "3"));
  Send("3", {{"sourceURL", "Tone 1"}, {"playState", "3"}, {"position", "5"}});
  Send("3", {{"event", "left"}, {"sourceURL", "Tone 1"}, {"playState", "3"}, {"position", "5.5"}});
  WMP* player = BrowserPlayerOf(state_.slots, 2);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->LeftPlaying("10.0.0.5"));
  now_ += runtime::PlayerPages::kLeftWait;
  EXPECT_EQ(Send("4", {{"event", "waiting"}}), "closed");
  EXPECT_FALSE(player->LeftPlaying("10.0.0.5")) << "paused";
  EXPECT_NE(state_.web.gClientCommands[2][0].find("player.controls=pause"), std::string::npos);
  // Shown again from the back/forward cache a moment before it loads its
  // window anew, the page reports its frozen state and says again that it
  // left: nothing changes.
  EXPECT_EQ(Send("3", {{"sourceURL", "Tone 1"}, {"playState", "3"}, {"position", "5.5"}}), "");
  Send("3", {{"event", "left"}, {"sourceURL", "Tone 1"}, {"playState", "3"}, {"position", "5.5"}});
  EXPECT_FALSE(player->LeftPlaying("10.0.0.5")) << "paused still";
  EXPECT_EQ(Take("5"), "") << "the next page, whoever opens it, stands paused";

  now_ += std::chrono::seconds(6);
  EXPECT_NE(Take("6").find(Elsewhere("6", false, true)), std::string::npos);
}

// The page the household moved the music from stops at its next report,
// which says where the music was as it stopped: the page that took it goes
// on from there, not from the report before the click.
TEST_F(WmpPagesTest, ThePageTheMusicWasMovedFromSaysWhereItStopped) {
  Take("1");
  Send("1", {{"sourceURL", "Tone 1"}, {"playState", "3"}, {"position", "4"}});
  EXPECT_EQ(Send("2", {{"event", "here"}}), "back");
  const WMP* player = BrowserPlayerOf(state_.slots, 2);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->LeftPlaying("10.0.0.5"));
  EXPECT_NE(Send("1", {{"sourceURL", "Tone 1"}, {"playState", "2"}, {"position", "5"}}).find(Elsewhere("1", true)),
            std::string::npos);
  EXPECT_FALSE(player->LeftPlaying("10.0.0.5")) << "it stopped paused";
  Send("1", {{"sourceURL", "Tone 1"}, {"playState", "3"}, {"position", "6"}});
  EXPECT_FALSE(player->LeftPlaying("10.0.0.5")) << "told once";
}

// A take drops what was queued for the page before it.
TEST_F(WmpPagesTest, ATakeDropsWhatWasQueuedForThePageBefore) {
  state_.web.gClientSlots["10.0.0.5"] = 4;
  std::string& queued = state_.web.gClientCommands[2][4];
  std::string& trigger = state_.web.gClientTriggers[2][4];
  queued = "Frame.name=hWMP|player.controls=pause|";
  trigger = std::string(kPlayerFrameTrigger);
  Take("1");
  EXPECT_EQ(queued, "");
  EXPECT_EQ(trigger, "");
}

}  // namespace
}  // namespace kvo::frames
