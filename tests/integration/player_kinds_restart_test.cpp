// Restarts of a house's parts, in any order, with no new command: a remote
// player's state comes back after its server and then the host are killed
// and started again, and a command given while the server is down is
// performed once it is back; whatever restarts (the music computer, the
// host, or both in either order; for a local slot the host stopped with
// Ctrl-C, killed, or killed with the slot's program), the slot comes back on
// its item in its state, and one line says so. A local jukebox paused while the host restarts shows its track once
// it plays on; the settings read again keep every player whose settings did
// not change; the server's shutdown ends the programs it started.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/text.h"
#include "platform/ini/ini_file.h"
#include "platform/winmsg/winmsg.h"
#include "player_kinds_house.h"
#include "support/eventually.h"
#include "support/files.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool IsRemote(const PlayerCase& c) { return c.remote; }

// ---- Remote players: their server, then the host, killed and started again.

class RemoteHousePlayers : public HousePlayers {};

// Each restart gives no new load: what played comes back by itself, and a
// command given while the server is down is performed once it is back.
TEST_P(RemoteHousePlayers, TheStateComesBackAfterRestartsAndNoCommandIsLost) {
  // A media player's or Winamp's Playlist device names the playlist (a jukebox has none).
  const bool names_playlist = GetParam().program != Program::kJukebox;
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  Next();
  ExpectShown("playing", "Abba - SOS", "next");
  if (names_playlist) {
    EXPECT_TRUE(house_.WaitForDevice("Q30", "Party")) << house_.DeviceString("Q30");
  }

  // The server dies; a pause given meanwhile is performed once it is back.
  house_.KillServer();
  Pause();
  house_.StartServer();
  ExpectShown("paused", "Abba - SOS", "paused while the server was down");
  ExpectStaysShown("paused", "Abba - SOS", "paused while the server was down");

  // The server dies and comes back while the player is paused: the slot shows
  // what it showed (a jukebox links up with the new server paused), and plays
  // on from there.
  house_.KillServer();
  house_.StartServer();
  ExpectStaysShown("paused", "Abba - SOS", "after the server's restart");
  if (names_playlist) {
    EXPECT_EQ(house_.DeviceString("Q30"), "Party");
  }
  Play();
  ExpectShown("playing", "Abba - SOS", "played after the server's restart");

  // The host dies: the restarted one shows what the server plays, and is obeyed.
  house_.KillHost();
  house_.StartHost();
  ExpectShown("playing", "Abba - SOS", "after the host's restart");
  // The server's media player names its playlist to the new host; a Winamp
  // the restarted server found running knows it no more.
  if (GetParam().program == Program::kMediaPlayer) {
    EXPECT_TRUE(house_.WaitForDevice("Q30", "Party")) << house_.DeviceString("Q30");
  }
  Pause();
  ExpectShown("paused", "Abba - SOS", "paused after the host's restart");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemoteHousePlayers, ::testing::ValuesIn(CasesWhere(IsRemote)), CaseName);

// ---- Restarts in any order: the music computer, the host, or both.

class RestartHousePlayers : public HousePlayers {
 protected:
  void SetUp() override {
    // Its Winamp takes its time to start, as on a computer just started: a
    // command given before its window is up would be lost.
    house_.SlowWinampStart(1s);
    HousePlayers::SetUp();
  }

  // The parts restart in the case's order.
  void RestartInOrder() {
    switch (GetParam().restart) {
      case Restart::kNone:
        break;
      case Restart::kMusicComputer:
        house_.RestartMusicComputer();
        break;
      case Restart::kHost:
        house_.KillHost();
        house_.StartHost();
        break;
      case Restart::kHostThenServer: {
        house_.KillMusicComputer();
        house_.KillHost();
        const std::size_t lost = Occurrences(house_.HostLog(), kLostServer);
        house_.StartHost();
        // The new host has looked for the server in vain before it comes back.
        EXPECT_TRUE(Eventually([&] { return Occurrences(house_.HostLog(), kLostServer) > lost; }, 20s, 100ms));
        house_.StartServer();
        break;
      }
      case Restart::kServerThenHost:
        house_.KillMusicComputer();
        house_.KillHost();
        house_.StartServer();
        house_.StartHost();
        break;
      case Restart::kHostStopped:
        ASSERT_TRUE(house_.StopHost());
        house_.StartHost();
        break;
      case Restart::kHostInterrupted:
        ASSERT_TRUE(house_.SignalHost(SIGINT, true, 20s));
        house_.StartHost();
        break;
      case Restart::kHostAndProgram: {
        std::vector<pid_t> programs = house_.WinampsRunning();
        const std::vector<pid_t> jukeboxes = house_.JukeboxesRunning();
        programs.insert(programs.end(), jukeboxes.begin(), jukeboxes.end());
        house_.KillHost();
        for (const pid_t program : programs) ::kill(program, SIGKILL);
        Eventually([&] { return house_.WinampsRunning().empty() && house_.JukeboxesRunning().empty(); }, 10s, 50ms);
        house_.StartHost();
        break;
      }
    }
  }

  // The host log's lines saying the slot is back at the item and status the
  // test gives it (item 2 of Party, its playlist's type as its kind names it,
  // and what played on where nothing was given again).
  std::size_t BackLines(const std::string& status) {
    const std::string back = std::string(GetParam().player_name) + ": back at item 2 of Party.";
    std::size_t count = 0;
    for (const std::string& line : SplitLines(house_.HostLog())) {
      if (line.find(back) != std::string::npos &&
          (line.ends_with(", " + status) || line.find(", " + status + " (") != std::string::npos)) {
        ++count;
      }
    }
    return count;
  }

  // Whether the program that plays for the slot plays, where the test can
  // ask it: its Winamp, on this computer or on MUSICPC, answers its play
  // state; nothing where there is none to ask.
  std::optional<bool> ProgramPlays() const {
    if (GetParam().program != Program::kWinamp) return std::nullopt;
    const winmsg::Desktop windows(GetParam().remote ? house_.ServerHome() / "windows" : house_.Windows());
    const winmsg::Hwnd window = windows.FindWindow("kvoMusic0");
    if (window == 0) return std::nullopt;
    const std::optional<winmsg::Result> state = windows.TrySendMessage(window, {winmsg::kWmUser, 0, 104, {}}, 500ms);
    if (!state) return std::nullopt;
    return *state == 1;
  }

  // The slot comes back on its item in its state, and its Playlist device
  // names its playlist. Whatever restarted, one line says it is back there
  // (`back_before` lines said so before); it then shows it on for a poll or
  // two. On its way back, sampled every 0.1 s, a slot kept paused or stopped
  // never shows "playing" (its Status and "Any Player" devices) and its
  // program never plays. (A jukebox's own status device shows each of its
  // reports: one paused or stopped on an item after the first reports the
  // start of that item its pointer gives, paused or stopped at once. A
  // stopped slot's track is its kind's to show.)
  void ExpectBack(const std::string& status, const std::string& when, std::size_t back_before) {
    std::vector<std::string> heard;
    Eventually(
        [&] {
          if (status != "playing") {
            const std::map<std::string, std::string> shown = house_.DeviceStrings();
            for (const char* code : {"Q3", "Q1"}) {
              if (const auto found = shown.find(code); found != shown.end() && found->second == "playing") {
                heard.push_back(std::string(code) + " showed playing");
              }
            }
            if (ProgramPlays() == true) heard.push_back("its program played");
          }
          return BackLines(status) > back_before;
        },
        40s, 100ms);
    EXPECT_TRUE(heard.empty()) << when << ": " << heard.front() << " (in " << heard.size() << " samples)";
    EXPECT_EQ(BackLines(status), back_before + 1) << when;
    const std::string track = status == "stopped" ? "" : "Abba - SOS";
    ExpectShown(status, track, when);
    ExpectStaysShown(status, track, when, 3s);
    // (A jukebox names no playlist there; a custom player's devices are its script's.)
    if (GetParam().program != Program::kJukebox && GetParam().program != Program::kScript) {
      EXPECT_TRUE(house_.WaitForDevice("Q30", "Party", 5s)) << when << ": " << house_.DeviceString("Q30");
    }
  }

  static constexpr const char* kLostServer = "Remote connection to MUSICPC ended";
};

// Whatever restarts, in whatever order, the slot comes back on its item in
// its state, paused, stopped or playing, with no new load, and is obeyed
// from there: nothing is heard that the slot was not playing, and no
// program plays what the slot does not show.
TEST_P(RestartHousePlayers, TheSlotComesBackOnItsItemInItsState) {
  PauseOnTheSecondTrack();
  // Each state, the command that puts the slot in it (none: it is in it).
  const std::pair<std::string, std::function<void()>> states[] = {
      {"paused", nullptr}, {"stopped", [this] { Stop(); }}, {"playing", [this] { Play(); }}};
  for (const auto& [status, command] : states) {
    if (command) {
      command();
      ExpectShown(status, status == "stopped" ? "" : "Abba - SOS", status + " before the restart");
    }
    const std::size_t back_before = BackLines(status);
    RestartInOrder();
    ExpectBack(status, "after a restart while " + status, back_before);
    if (HasFailure()) return;
  }
  Pause();
  ExpectShown("paused", "Abba - SOS", "paused after the restarts");
}

// Each order of restarts for each kind: a remote one's music computer and
// host, a local one's host stopped (SIGTERM or Ctrl-C), killed, or killed
// with its program (a power cut; a custom player's program is the user
// script's, which kvohost runs).
std::vector<PlayerCase> RestartCases() {
  const std::tuple<Restart, const char*, bool> orders[] = {{Restart::kMusicComputer, "MusicComputer", true},
                                                           {Restart::kHost, "Host", true},
                                                           {Restart::kHostThenServer, "HostThenServer", true},
                                                           {Restart::kServerThenHost, "ServerThenHost", true},
                                                           {Restart::kHostStopped, "Terminated", false},
                                                           {Restart::kHostInterrupted, "CtrlC", false},
                                                           {Restart::kHost, "Host", false},
                                                           {Restart::kHostAndProgram, "HostAndProgram", false}};
  std::vector<PlayerCase> cases;
  for (const auto& [restart, order, of_remote] : orders) {
    const bool remote = of_remote;
    for (PlayerCase c : CasesWhere([remote](const PlayerCase& c) { return c.remote == remote; })) {
      c.name += order;
      c.restart = restart;
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Orders, RestartHousePlayers, ::testing::ValuesIn(RestartCases()), CaseName);

// The playlist's file is deleted while the music computer is down: the slot
// it played comes back with nothing loaded, no device names its track or
// playlist, and the host log says why, once.
class DeletedPlaylistHousePlayers : public RestartHousePlayers {
 protected:
  // A remote jukebox's playlists are where its computer keeps them, on a disk both computers see.
  void MoreSettings() override {
    if (GetParam().program == Program::kJukebox) {
      house_.Setting("PlayListPath", (house_.ServerHome() / "jukebox" / "pla").native() + "/");
    }
  }
  fs::path PartyFile() const {
    return GetParam().program == Program::kJukebox ? house_.ServerHome() / "jukebox" / "pla" / "Party.pla"
                                                   : house_.Playlists() / "Party.m3u";
  }
};

TEST_P(DeletedPlaylistHousePlayers, ARestartFindingItsPlaylistGoneEmptiesTheSlot) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  const bool names_playlist = GetParam().program != Program::kJukebox;
  if (names_playlist) {
    ASSERT_TRUE(house_.WaitForDevice("Q30", "Party")) << house_.DeviceString("Q30");
  }
  ASSERT_EQ(house_.DeviceString("Q41"), GetParam().player_name);

  fs::remove(PartyFile());
  house_.RestartMusicComputer();
  EXPECT_TRUE(HostLogHolds(house_, GetParam().player_name + std::string(": its server could not load Party")));
  EXPECT_TRUE(house_.WaitForDevice("Q3", "unloaded", 15s)) << house_.DeviceString("Q3");
  EXPECT_TRUE(house_.WaitForDevice("Q4", "", 5s)) << house_.DeviceString("Q4");
  EXPECT_EQ(house_.DeviceString("Q2"), "");
  EXPECT_EQ(house_.DeviceString("Q41"), "");
  if (names_playlist) {
    EXPECT_EQ(house_.DeviceString("Q30"), "");
  }
  const std::string log = house_.HostLog();
  EXPECT_EQ(Occurrences(log, "Party" + PartyFile().extension().string() + " is missing"), 1u) << log;
  EXPECT_EQ(log.find("was given another playlist"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeletedPlaylistHousePlayers, ::testing::ValuesIn(CasesWhere(IsRemote)), CaseName);

// ---- What the house kept of a slot cannot come back as it was.

// A local media player in slot 0, paused on Party while the house stops; a
// fault of the record or of what it names is made while it is stopped. The
// next start says so in exactly one line, and no device names a playlist
// the slot does not hold.
TEST(HouseKeptRecord, EachFaultSaysOneLineAndNoDeviceNamesWhatTheSlotDoesNotHold) {
  RunningHouse house("house");
  house.Playlist("Party.m3u", kParty);
  house.PlaylistDevice(41, "Party");
  for (const auto& [key, value] : std::map<std::string, std::string>{{"PlayerCountWMP", "1"},
                                                                     {"WMP1", "1"},
                                                                     {"WMP1Exe", "/opt/wmp/wmplayer"},
                                                                     {"PlayerCountWinamp", "0"},
                                                                     {"Winamp1", "1"},
                                                                     {"Winamp1Exe", house.WinampProgram().native()},
                                                                     {"DefaultPlayer", "WMP 1"}}) {
    house.Setting(key, value);
  }
  const fs::path settings = house.Home() / "Config" / "kvoMusic.ini";
  const fs::path record = house.Home() / "Data" / "kvoMusic" / "kvoMusicRemoteSlots.ini";
  const auto set = [&](const std::string& key, const std::string& value) {
    ini::IniFile file = ini::IniFile::Load(settings);
    file.Set("Corvane", key, value);
    file.Save(settings);
  };
  const std::string party = (house.Playlists() / "Party.m3u").native();
  const std::string back = "WMP 1: back at item 1 of Party.m3u, paused";
  const struct {
    const char* name;
    std::function<void()> fault;
    // What the start says of the slot and its record, line by line.
    std::vector<std::string> said;
    bool holds_nothing;
    std::function<void()> undo;
  } faults[] = {
      {"kind changed", [&] { set("PlayerCountWMP", "0"), set("PlayerCountWinamp", "1"); }, {"kvoMusicRemoteSlots.ini: [Slot 0] is dropped: its slot now holds a player of the kind Winamp, not WMP"}, true, [&] { set("PlayerCountWMP", "1"), set("PlayerCountWinamp", "0"); }},
      {"program changed", [&] { set("WMP1Exe", "/opt/wmp/other"); }, {"kvoMusicRemoteSlots.ini: [Slot 0] is dropped: its slot's program is now /opt/wmp/other, not /opt/wmp/wmplayer"}, true, [&] { set("WMP1Exe", "/opt/wmp/wmplayer"); }},
      {"junk", [&] { WriteFile(record,
                               "\x7f"
                               "ELF\x02\x01\x01\n\x03\x00>\n"); }, {"kvoMusicRemoteSlots.ini: 2 lines that belong to no entry are dropped, the first: ?ELF???"}, true, [] {}},
      {"two sections naming the slot",
       [&] {
         WriteFile(record, ReadFile(record) +
                               "[Slot 00]\nKind=WMP\nProgram=/opt/wmp/wmplayer\nPlaylist=Jazz.m3u\nPosition=0\nStatus=playing\n");
       },
       {"kvoMusicRemoteSlots.ini: [Slot 00] is dropped: [Slot 0] before it names slot 0", back},
       false,
       [] {}},
      {"item past the end",
       [&] {
         ini::IniFile file = ini::IniFile::Load(record);
         file.Set("Slot 0", "Position", "7");
         file.Save(record);
       },
       {back + " (its kept item 8 lay past the playlist's end)"},
       false,
       [] {}},
      {"every track missing (its music disk not mounted)", [&] { fs::rename(house.Music(), house.Music().native() + ".away"); }, {"WMP 1: Party.m3u is not loaded again: the playlist file " + party + " holds nothing to play; nothing was loaded; the slot holds nothing loaded"}, true, [&] { fs::rename(house.Music().native() + ".away", house.Music()); }},
      {"playlist gone", [&] { fs::remove(party); }, {"WMP 1: Party.m3u is not loaded again: the playlist file " + party + " is missing; nothing was loaded; the slot holds nothing loaded"}, true, [&] { house.Playlist("Party.m3u", kParty); }},
  };
  house.StartHost();
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    // Party, paused, kept.
    house.SetIO("Q41", 0);
    ASSERT_TRUE(house.WaitForDevice("Q3", "playing")) << house.DeviceString("Q3");
    house.SetIO("Q3", 1);
    ASSERT_TRUE(house.WaitForDevice("Q3", "paused")) << house.DeviceString("Q3");
    ASSERT_TRUE(Eventually([&] { return ReadFile(record).find("Status=paused") != std::string::npos; }, 10s, 100ms));
    house.StopHost();
    f.fault();
    const std::size_t lines_before = SplitLines(house.HostLog()).size();
    house.StartHost();
    EXPECT_TRUE(HostLogHolds(house, f.said.back())) << house.HostLog();
    // Settled: a slot that comes back is back, one that holds nothing shows it.
    EXPECT_TRUE(house.WaitForDevice("Q3", f.holds_nothing ? "unloaded" : "paused", 15s)) << house.DeviceString("Q3");
    const std::vector<std::string> lines = SplitLines(house.HostLog());
    std::vector<std::string> said;
    for (std::size_t at = lines_before; at < lines.size(); ++at) {
      for (const char* about : {"kvoMusicRemoteSlots.ini: ", "WMP 1: ", "Winamp 1: "}) {
        if (const std::size_t from = lines[at].find(about); from != std::string::npos) {
          said.push_back(lines[at].substr(from));
          break;
        }
      }
    }
    EXPECT_EQ(said, f.said);
    // No device names a playlist the slot does not hold.
    if (f.holds_nothing) {
      EXPECT_EQ(house.DeviceString("Q41"), "");
      EXPECT_TRUE(house.WaitForDevice("Q30", "", 5s)) << house.DeviceString("Q30");
      EXPECT_EQ(house.DeviceString("Q4"), "");
    }
    house.StopHost();
    f.undo();
    house.StartHost();
  }
}

class LocalJukeboxHousePlayers : public HousePlayers {};

// The host restarts while the jukebox is paused: the new one shows it paused
// and, once it plays on, its track (not an empty one until the next track).
TEST_P(LocalJukeboxHousePlayers, APausedJukeboxShowsItsTrackOnceItPlaysOnAfterTheHostRestarts) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  Pause();
  ExpectShown("paused", "Abba - Dancing Queen", "paused");
  house_.KillHost();
  house_.StartHost();
  ExpectShown("paused", "", "after the host's restart");
  Play();
  ExpectShown("playing", "Abba - Dancing Queen", "played after the host's restart");
}

INSTANTIATE_TEST_SUITE_P(Kinds, LocalJukeboxHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.program == Program::kJukebox && !c.remote;
                         })),
                         CaseName);

// ---- The settings read again: the setup window's Update.

class SettingsReadHousePlayers : public HousePlayers {
 protected:
  // The programs that play for the slot (stand-ins of a Winamp or a
  // jukebox; none for a media player, which the plug-in or the server holds).
  std::vector<pid_t> Programs() const {
    switch (GetParam().program) {
      case Program::kWinamp: return house_.WinampsRunning();
      case Program::kJukebox: return house_.JukeboxesRunning();
      default: return {};
    }
  }
};

// An Update with nothing changed keeps the player as it was: the same
// program plays on, the slot stays on its track in its state without a
// break and is obeyed from there, and the log names no player made anew
// (nor a Winamp window gone). The slot's program path spelt otherwise makes
// the player anew, and the log says so.
TEST_P(SettingsReadHousePlayers, AnUpdateKeepsThePlayerWhoseSettingsDidNotChange) {
  PauseOnTheSecondTrack();
  const std::vector<pid_t> programs = Programs();

  ASSERT_TRUE(house_.SetupUpdate());
  ExpectStaysShown("paused", "Abba - SOS", "after the update");
  EXPECT_EQ(Programs(), programs);
  Play();
  ExpectShown("playing", "Abba - SOS", "played after the update");
  std::string log = house_.HostLog();
  EXPECT_EQ(log.find(" is made anew"), std::string::npos);
  EXPECT_EQ(log.find(" is no longer available"), std::string::npos);

  // The same program by another path: a setting changed.
  std::string program = program_;
  program.insert(program.rfind('/'), "/.");
  ASSERT_TRUE(house_.SetupUpdate("aExe0=" + UrlEncode(program)));
  log = house_.HostLog();
  EXPECT_EQ(Occurrences(log, std::string(GetParam().player_name) + " (slot 0) is made anew: its settings changed"), 1u);
}

// Every kind whose player the plug-in makes from its settings (a custom
// player is the user script's).
INSTANTIATE_TEST_SUITE_P(Kinds, SettingsReadHousePlayers,
                         ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) { return c.program != Program::kScript; })),
                         CaseName);

// The server's shutdown ends the programs it started: the jukebox (slot 0)
// and Winamp (slot 1), each playing the Party playlist.
TEST(HouseServer, ItsShutdownLeavesNoProgramItStartedRunning) {
  RunningHouse house("house");
  house.Playlist("Party.m3u", kParty);
  InstallJukeboxLibrary(house.ServerHome(), true);
  house.PlaylistDevice(41, "Party");
  house.Setting("PlayerCountCDJ", "1");
  house.Setting("CDJ", "1");
  house.Setting("CDJExe", RunningHouse::OnRemoteComputer(house.JukeboxProgram()));
  house.Setting("PlayerCountWinamp", "1");
  house.Setting("Winamp1", "1");
  house.Setting("Winamp1Exe", RunningHouse::OnRemoteComputer(house.WinampProgram()));
  house.StartServer();
  house.StartHost();
  house.SetIO("Q41", 0);
  ASSERT_TRUE(house.WaitForDevice("Q3", "playing"));
  house.SetIO("Q41", 1);
  ASSERT_TRUE(house.WaitForDevice("Q5", "playing"));
  ASSERT_EQ(house.JukeboxesRunning().size(), 1u);
  ASSERT_EQ(house.WinampsRunning().size(), 1u);
  EXPECT_EQ(house.StopServer(), 0);
  Eventually([&] { return house.JukeboxesRunning().empty() && house.WinampsRunning().empty(); }, 10s, 50ms);
  EXPECT_TRUE(house.JukeboxesRunning().empty());
  EXPECT_TRUE(house.WinampsRunning().empty());
}

}  // namespace
}  // namespace kvo::test
