#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "players/wmp/wmp_player.h"  // for kPlayerFrameTrigger
#include "web/hidden_frame.h"
#include "web/monitor.h"
#include "web_fixture.h"

namespace kvo::web {
namespace {

constexpr const char* kButtons = "/kvoMusic/buttons/02";

// The command text a hidden page carries.
std::string Commands(const std::string& page) {
  const auto start = page.find("var command=\"") + 13;
  return page.substr(start, page.find("\";", start) - start);
}

// The Frame values of the page's trigger forms, in order.
std::vector<std::string> Triggers(const std::string& page) {
  std::vector<std::string> frames;
  for (auto at = page.find("NAME='triggerForm"); at != std::string::npos; at = page.find("NAME='triggerForm", at + 1)) {
    const auto field = page.find("name='Frame' value='", at) + 20;
    frames.push_back(page.substr(field, page.find('\'', field) - field));
  }
  return frames;
}

// The watchdog's reset: its count, and the state the window has once it
// applied the answer, from which the watchdog restarts the poll.
std::string Watchdog(const std::string& state, int seconds = 15) {
  return "Frame.name=hWDT|Form.name=WDTForm|ClientAction.value=" + state + "|wdt.value=" + std::to_string(seconds) +
         "|";
}

class MonitorTest : public WebFixture {
 protected:
  MonitorTest() {
    const auto folder = home_ / "pla";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Mix.pla") << "CDJ Playlist V1.1\n";
    std::ofstream(folder / "Rock.pla") << "CDJ Playlist V1.1\n";
    state_.settings.PlaylistPath = folder.string() + "/";
    SetBuilder("Monitor", [](runtime::RuntimeState& s, RequestContext& r) {
      CorvaneMonitor(s, r, [](runtime::RuntimeState&, RequestContext& request) {
        return std::optional<std::string>("/covers/" + request.gPlainCover);
      });
    });
    jukebox_->status = "playing";
    jukebox_->playlist = PlaylistRecord("Song One");
    jukebox_->current = Record({"", "CD1", "1", "", "The Band", "Album", "Song One", "03:10", "00:42", "c.jpg"});
    // The window that polls holds the browser's player with its page 42.
    state_.web.gPlayerPages.Take("10.0.0.5", "42", "");
  }

  static std::string PlaylistRecord(const std::string& track) {
    std::initializer_list<std::string> fields = {"", "Start of Playlist", "/pla/Mix.pla", "Mix.pla", "1", "", "",
                                                 "", "", "Two", "", "", "",
                                                 "0", "1", "Band", "Album", track,
                                                 "End of Playlist"};
    return Record(fields);
  }

  // The state the client last received, with field `index` set to `value`.
  std::string Echo(int index = -1, const std::string& value = "") {
    Get({{"Frame", "Monitor"}});
    std::vector<std::string> fields = Split(GetMonitorState(state_, r_), "~");
    if (index >= 0) fields[static_cast<std::size_t>(index)] = value;
    return CommandText(Join(fields, "~"));
  }

  std::string Poll(const std::string& echoed) {
    return Get({{"Frame", "Monitor"}, {"ClientAction", echoed}, {"page", "42"}});
  }
};

TEST_F(MonitorTest, InstallAnswersTheWatchdogPageWithThreePollPeriods) {
  const std::string page = Get({{"Frame", "Monitor"}, {"ClientAction", "WDTInstall"}});
  EXPECT_EQ(page, HiddenFrameWDT("TARGET='hMonitor' ACTION='/kvoMusic/kvoMusic.asp'", "15", "", "Monitor"));
  // Three periods of the hidden page as it really polls; never below three default periods.
  for (const auto& [poll, watchdog] : {std::pair{0, "15"}, std::pair{-1, "90"}, std::pair{-20, "90"}, std::pair{7, "21"}}) {
    state_.settings.gPollForStateChangeTime = poll;
    EXPECT_NE(Get({{"Frame", "Monitor"}, {"ClientAction", "WDTInstall"}}).find("wdt.value = '" + std::string(watchdog) + "'"),
              std::string::npos)
        << poll;
  }
}

TEST_F(MonitorTest, TheFirstPollAnswersThePresentStateWithoutCommands) {
  const std::string page = Get({{"Frame", "Monitor"}});
  EXPECT_EQ(page, HiddenFrame("", 5, "0~playing~Mix2~Band: Album - Song One~c.jpg~Song OneTwo~~~50", "", "Monitor"));
  EXPECT_NE(state_.gLastMonitorPoll[0], std::chrono::system_clock::time_point{});
}

TEST_F(MonitorTest, AnUnchangedStateAnswersOnlyTheWatchdogReset) {
  const std::string echoed = Echo();
  const std::string page = Poll(echoed);
  EXPECT_EQ(Commands(page), Watchdog(echoed));
  EXPECT_TRUE(Triggers(page).empty());
}

TEST_F(MonitorTest, AStatusChangeSetsTheButtonsAndForcesCoverAndTitle) {
  jukebox_->status = "paused";
  const std::string echoed = Echo(1, "playing");
  const std::string page = Poll(echoed);
  EXPECT_EQ(Commands(page), std::string("Frame.name=FR2B|play.src=") + kButtons + "_play.gif|pause.src=" + kButtons +
                                "_paused.gif|Frame.name=FR1C1B|cover.src=/covers/c.jpg|" + Watchdog(Echo()));
  EXPECT_EQ(Triggers(page), (std::vector<std::string>{"R1C2B"}));
}

TEST_F(MonitorTest, UpdateStatusTable) {
  struct Case {
    std::string old_status, new_status, expected;
  } cases[] = {
      {"playing", "stopped", "play_play.gif stop_stopped.gif"},
      {"playing", "unloaded", "play_play.gif play_playing.gif"},
      {"playing", "", "play_play.gif play_play.gif"},
      {"stopped", "playing", "stop_stop.gif play_playing.gif"},
      {"stopped", "sleeping", "stop_stop.gif stop_stopped.gif"},
      {"paused", "stopped", "pause_pause.gif stop_stopped.gif"},
      {"paused", "", "pause_pause.gif pause_pause.gif"},
      {"", "playing", "play_playing.gif stop_stop.gif pause_pause.gif"},
      {"x", "stopped", "stop_stopped.gif pause_pause.gif play_play.gif"},
      {"x", "sleeping", "pause_paused.gif play_play.gif stop_stop.gif"},
  };
  for (const Case& c : cases) {
    r_.gMonitorCommands.Reset();
    r_.gPlayerStatus = c.new_status;
    UpdateStatus(state_, r_, c.old_status);
    const std::string text = ReplaceAll(ReplaceAll(r_.gMonitorCommands.Value(), "|", " "), ".src=/kvoMusic/buttons/02", "");
    EXPECT_EQ(text, "Frame.name=FR2B " + c.expected + " ") << c.old_status << ">" << c.new_status;
  }
}

TEST_F(MonitorTest, APlayerChangeSwapsTheIconsAndForcesTheAnswer) {
  const std::string echoed = Echo(0, "1");
  const std::string page = Poll(echoed);
  EXPECT_EQ(Commands(page), std::string("Frame.name=FR1C2C|player1.src=") + kButtons + "_Winamp.gif|player0.src=" +
                                kButtons + "_cdjS.gif|Frame.name=FR1C1B|cover.src=/covers/c.jpg|" + Watchdog(Echo()));
  EXPECT_EQ(Triggers(page), (std::vector<std::string>{"R1C2B"}));
}

// The window's answer is lost (a slow house, a poll the browser cut off)
// and its watchdog restarts the poll, after the player was chosen back: the
// watchdog names the player the window shows since the answer before, so
// the change back reaches the window's frames.
TEST_F(MonitorTest, TheWatchdogRestartsThePollFromTheStateTheWindowShows) {
  const std::string before = Echo(0, "1");
  const std::string answer = Commands(Poll(before));
  const std::string shown = Echo();
  ASSERT_NE(shown, before);
  EXPECT_TRUE(answer.ends_with(Watchdog(shown))) << answer;

  state_.web.gClientPlayers["10.0.0.5"] = 1;
  const std::string restarted = Poll(shown);
  EXPECT_NE(Commands(restarted).find("Frame.name=FR1C2C|player0.src="), std::string::npos) << Commands(restarted);
  EXPECT_EQ(Triggers(restarted), (std::vector<std::string>{"R1C2B"}));
}

TEST_F(MonitorTest, PlaylistItemVolumeAndSpeakerChangesTriggerTheirFrames) {
  state_.web.gCurrentSpeaker1 = "kitchen";
  std::vector<std::string> fields = Split(CommandText(Echo()), "~");
  fields[2] = "Old3";
  fields[3] = "Band: Album - Other";
  fields[8] = "20";
  fields[6] = "";
  const std::string echoed = Join(fields, "~");
  const std::string page = Poll(echoed);
  EXPECT_EQ(Triggers(page), (std::vector<std::string>{"R1C2A", "R2A", "R1C2V"}));
  EXPECT_EQ(Commands(page),
            std::string("Frame.name=FR2B|speaker1.src=") + kButtons + "kitchen.gif|" + Watchdog(Echo()));
}

// A playlist saved into or removed from the folder changes the state at the
// next poll, however soon after the last one.
TEST_F(MonitorTest, ThePlaylistFolderIsCountedAfreshWhenItChanges) {
  const auto field = [&] {
    Get({{"Frame", "Monitor"}});
    return Split(GetMonitorState(state_, r_), "~")[2];
  };
  const std::string two = field();
  EXPECT_EQ(field(), two);
  std::ofstream(home_ / "pla" / "Jazz.pla") << "CDJ Playlist V1.1\n";
  const std::string three = field();
  EXPECT_NE(three, two);
  std::filesystem::remove(home_ / "pla" / "Rock.pla");
  std::filesystem::remove(home_ / "pla" / "Mix.pla");
  EXPECT_NE(field(), three);
  EXPECT_NE(field(), two);
}

// The count in the state is of the folder the polled slot's player loads its
// playlists from, whichever slot that is: a second jukebox counts the .pla
// folder as the first does.
TEST_F(MonitorTest, EachSlotCountsTheFolderOfItsOwnPlaylists) {
  const auto m3u = home_ / "m3u";
  std::filesystem::create_directories(m3u);
  state_.settings.PlaylistPath2 = m3u.string() + "/";
  state_.slots.gMaxPlayer = 2;
  state_.slots.Put(2, std::make_shared<FakePlayer>("cdj.gif", ".pla"));
  const struct {
    std::int16_t slot;
    std::filesystem::path own;
    std::filesystem::path other;
  } slots[] = {{0, home_ / "pla", m3u}, {1, m3u, home_ / "pla"}, {2, home_ / "pla", m3u}};
  int added = 0;
  for (const auto& each : slots) {
    state_.web.gClientPlayers["10.0.0.5"] = each.slot;
    const auto field = [&] {
      Get({{"Frame", "Monitor"}});
      return Split(GetMonitorState(state_, r_), "~")[2];
    };
    const std::string before = field();
    std::ofstream(each.other / ("Other" + std::to_string(++added) + ".txt")) << "x";
    EXPECT_EQ(field(), before) << "slot " << each.slot;
    std::ofstream(each.own / ("Own" + std::to_string(++added) + ".txt")) << "x";
    EXPECT_NE(field(), before) << "slot " << each.slot;
  }
}

// Each trigger loads its page into the frame that shows it: frame F + the
// Frame value (a target the frameset lacks would open a new window).
TEST_F(MonitorTest, TriggersTargetTheFramesThatShowThePages) {
  std::vector<std::string> fields = Split(CommandText(Echo()), "~");
  fields[1] = "stopped";
  fields[2] = "Old3";
  fields[3] = "Band: Album - Other";
  fields[8] = "20";
  const std::string page = Poll(Join(fields, "~"));
  for (const char* frame : {"R1C2A", "R2A", "R1C2B", "R1C2V"}) {
    EXPECT_NE(page.find(std::string("METHOD='get' TARGET='F") + frame + "' ACTION='/kvoMusic/kvoMusic.asp'>"
                                                                        "<input type='hidden' name='ClientAction' value=''>"
                                                                        "<input type='hidden' name='Frame' value='" +
                        frame + "'>"),
              std::string::npos)
        << frame;
  }
  EXPECT_EQ(page.find("TARGET='FRR"), std::string::npos);
}

TEST_F(MonitorTest, ExplodeAndCondenseFollowTheWholeAlbumItem) {
  // The playlist now holds the album as one whole-album item.
  jukebox_->current = Record({"", "CD1", "1", "", "The Band", "Album", "Song One", "03:10", "00:42", "c.jpg"});
  jukebox_->playlist = PlaylistRecord("Album");
  const std::string to_album = Poll(Echo(3, "Band: Album - Song One"));
  EXPECT_NE(Commands(to_album).find(std::string("Frame.name=FR2B|expcon.src=") + kButtons +
                                    "_explode.gif|expcon.alt=explode album|"),
            std::string::npos);
  jukebox_->playlist = PlaylistRecord("Song One");
  const std::string to_tracks = Poll(Echo(3, "(ALBUM) Band: Album"));
  EXPECT_NE(Commands(to_tracks).find(std::string("Frame.name=FR2B|expcon.src=") + kButtons +
                                     "_condense.gif|expcon.alt=condense tracks|"),
            std::string::npos);
}

TEST_F(MonitorTest, AMissingCoverIsRefreshedWhenThePlayItemChanges) {
  jukebox_->current = Record({"", "CD1", "1", "", "The Band", "Album", "Song One", "03:10", "00:42", "notfnd.jpg"});
  const std::string page = Poll(Echo(3, "Band: Album - Before"));
  EXPECT_NE(Commands(page).find("Frame.name=FR1C1B|cover.src=/covers/notfnd.jpg|"), std::string::npos);
}

TEST_F(MonitorTest, ATitleChangeWithoutATrackTriggersNothing) {
  jukebox_->current.clear();
  const std::string page = Poll(Echo(5, "Old title"));
  EXPECT_TRUE(Triggers(page).empty());
}

TEST_F(MonitorTest, QueuedItemsReachOnlyAClientWithASlotAndOnlyOnce) {
  state_.web.gClientCommands[0][3] = "Frame.name=hWMP|player.controls=play|";
  state_.web.gClientTriggers[0][3] = "TARGET='hWMP' ACTION='/kvoMusic/kvoMusic.asp',, ,,WMP";
  const std::string without_slot = Poll(Echo());
  EXPECT_EQ(Commands(without_slot).find("hWMP"), std::string::npos);

  state_.web.gClientSlots["10.0.0.5"] = 3;
  const std::string echoed = Echo();
  const std::string page = Poll(echoed);
  EXPECT_EQ(Commands(page), "Frame.name=hWMP|player.controls=play|" + Watchdog(echoed));
  EXPECT_EQ(Triggers(page), (std::vector<std::string>{"WMP"}));
  EXPECT_EQ(state_.web.gClientCommands[0][3], "");
  EXPECT_EQ(state_.web.gClientTriggers[0][3], "");

  // A poll without nine fields delivers the trigger but keeps the commands.
  state_.web.gClientCommands[0][3] = "Frame.name=hWMP|player.controls=stop|";
  state_.web.gClientTriggers[0][3] = "TARGET='hWMP' ACTION='/x',, ,,WMP";
  const std::string short_poll = Poll("yes");
  EXPECT_EQ(Commands(short_poll), Watchdog(Echo()));
  EXPECT_EQ(Triggers(short_poll), (std::vector<std::string>{"WMP"}));
  EXPECT_EQ(state_.web.gClientCommands[0][3], "Frame.name=hWMP|player.controls=stop|");
}

// A poll that the Monitor's change rule calls a change is one that takes
// what is queued for the browser; one it does not leaves the queues as
// they are.
TEST_F(MonitorTest, APollTakesWhatIsQueuedExactlyWhenItsRuleCallsItAChange) {
  state_.web.gClientSlots["10.0.0.5"] = 3;
  const std::string echoed = Echo();
  for (const std::string action : {"", "WDTInstall", "yes", echoed.c_str()}) {
    state_.web.gClientCommands[0][3] = "Frame.name=hWMP|player.controls=play|";
    state_.web.gClientTriggers[0][3] = "TARGET='hWMP' ACTION='/kvoMusic/kvoMusic.asp',, ,,WMP";
    request_.query = {{"Frame", "Monitor"}, {"ClientAction", action}};
    const bool changes = MonitorPollChanges(request_);
    Poll(action);
    const bool taken = state_.web.gClientCommands[0][3].empty() || state_.web.gClientTriggers[0][3].empty();
    EXPECT_EQ(taken, changes) << "\"" << action << "\"";
  }
}

// Two windows of one browser, and a Monitor page opened at the top of a
// window: the commands and the trigger queued for the browser's player go
// only to the poll that names the page holding the player.
TEST_F(MonitorTest, QueuedItemsReachOnlyTheWindowOfThePlayingPage) {
  state_.web.gClientSlots["10.0.0.5"] = 3;
  state_.web.gClientCommands[0][3] = "Frame.name=hWMP|player.controls=play|";
  state_.web.gClientTriggers[0][3] = std::string(kPlayerFrameTrigger);
  const std::string echoed = Echo();
  for (const std::string other : {"41", ""}) {
    for (const std::string& action : {echoed, std::string("yes")}) {
      const std::string page = Get({{"Frame", "Monitor"}, {"ClientAction", action}, {"page", other}});
      EXPECT_EQ(Commands(page), Watchdog(echoed)) << other;
      EXPECT_TRUE(Triggers(page).empty()) << other;
    }
  }
  const std::string page = Poll(echoed);
  EXPECT_EQ(Commands(page), "Frame.name=hWMP|player.controls=play|" + Watchdog(echoed));
  EXPECT_EQ(Triggers(page), (std::vector<std::string>{"WMP"}));
  EXPECT_EQ(state_.web.gClientCommands[0][3], "");
  EXPECT_EQ(state_.web.gClientTriggers[0][3], "");
}

TEST_F(MonitorTest, EchoedTextCannotAddCommandItemsAndOddTitlesStayStable) {
  const std::string page = Poll("a|Location.name=http://evil|");
  EXPECT_EQ(Commands(page), Watchdog(Echo()));

  // Characters of the command language and the field split inside a title.
  jukebox_->current = Record({"", "CD1", "1", "", "The Band", "Album", "A~B|C^D", "03:10", "00:42", "c.jpg"});
  const std::string echoed = Echo();
  EXPECT_EQ(Split(echoed, "~").size(), 9u);
  const std::string stable = Poll(echoed);
  EXPECT_EQ(Commands(stable), Watchdog(echoed));
  EXPECT_TRUE(Triggers(stable).empty());
}

// Without items in the record the play item is the one the client sent, or
// none on a page's first poll: a page opened again, whose play items frame
// was written without items, has it reloaded once the same item as before
// is back.
TEST_F(MonitorTest, WithoutItemsThePlayItemIsTheClientsOrNone) {
  jukebox_->playlist.clear();
  Poll("0~playing~x~Item of A~c~d~e~f~g");
  EXPECT_EQ(r_.gPlayItem, "Item of A");
  const std::string echoed = Echo();
  EXPECT_EQ(r_.gPlayItem, "");

  jukebox_->playlist = PlaylistRecord("Song One");
  const std::vector<std::string> triggers = Triggers(Poll(echoed));
  EXPECT_NE(std::find(triggers.begin(), triggers.end(), "R2A"), triggers.end());
  EXPECT_EQ(Triggers(Poll(Echo())), std::vector<std::string>{});
}

// An empty playlist folder setting counts no playlists quietly; a set folder
// that is missing is logged by the first poll only.
TEST_F(MonitorTest, APlaylistFolderThatCannotBeReadIsLoggedOnce) {
  const auto logged = [&] {
    std::size_t lines = 0;
    for (const std::string& line : LogLines()) lines += line.find("CorvaneMonitor 3") != std::string::npos ? 1 : 0;
    return lines;
  };
  state_.settings.PlaylistPath.clear();
  Get({{"Frame", "Monitor"}});
  Get({{"Frame", "Monitor"}});
  EXPECT_EQ(logged(), 0u);
  state_.settings.PlaylistPath = (home_ / "gone").string() + "/";
  for (int poll = 0; poll < 3; ++poll) Get({{"Frame", "Monitor"}});
  EXPECT_EQ(logged(), 1u);
}

// A poll writes its debug lines only when debug logging is on.
TEST_F(MonitorTest, DebugLinesFollowTheDebugSetting) {
  const std::string echoed = Echo(1, "paused");
  const auto debug_lines = [&] {
    std::vector<std::string> lines;
    for (const std::string& line : LogLines()) {
      if (line.find("Monitor ") != std::string::npos && line.find("CorvaneMonitor") == std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  };
  Poll(echoed);
  EXPECT_TRUE(debug_lines().empty());
  state_.settings.gDebugMode = true;
  Poll(echoed);
  const std::vector<std::string> lines = debug_lines();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_NE(lines[0].find("Monitor ClientAction "), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("Monitor Status(1) paused>playing<"), std::string::npos) << lines[2];
  EXPECT_NE(lines[11].find("Monitor Command=Frame.name=FR2B|"), std::string::npos) << lines[11];
}

}  // namespace
}  // namespace kvo::web
