// Each player kind run as a house runs it with no browser open: kvohost (and
// kvoMusicServer for a player on another computer) as real programs, driven
// only through the host's device commands, buttons and voice phrases. A
// loaded playlist shows on the slot's Status and Playlist Status devices and
// on "Any Player" and "Any Playlist" (and, for a local jukebox, on its role
// devices), and a Winamp's or media player's Playlist device names it; pause,
// next and stop take effect and show. A remote player's state comes back,
// with no new load, after its server and then the host are killed and started
// again, and a command given while the server is down is performed once it
// is back; whatever restarts (the music computer, the host, or both in
// either order), it comes back on its item in its state. A jukebox program
// killed shows as gone; one paused while the host restarts shows its track
// once it plays on. A Winamp that hangs holds up nothing, and a user script
// whose hook waits holds up the house once, briefly.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <thread>

#include "common/text.h"
#include "common/vb.h"
#include "library/library_location.h"
#include "library/library_schema.h"
#include "platform/db/db.h"
#include "platform/ini/ini_file.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/running_house.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The two playlists, as .m3u files and as the jukebox's .pla files over the
// same tracks.
constexpr const char* kParty =
    "#EXTM3U\n#EXTINF:245,Abba - Dancing Queen\n/music/Abba/Gold/Abba - Dancing Queen.mp3\n"
    "#EXTINF:200,Abba - SOS\n/music/Abba/Gold/Abba - SOS.mp3\n"
    "#EXTINF:181,Queen - Bicycle Race\n/music/Queen/Jazz/Queen - Bicycle Race.mp3\n";
constexpr const char* kJazz =
    "#EXTM3U\n#EXTINF:100,Miles - So What\n/music/Miles/Kind of Blue/So What.mp3\n"
    "#EXTINF:200,Miles - Blue in Green\n/music/Miles/Kind of Blue/Blue in Green.mp3\n";
constexpr const char* kPartyPla = "CDJ Playlist V1.1\r\nGOLD0001 0\r\nGOLD0001 1\r\nJAZZ0001 0\r\n";
constexpr const char* kJazzPla = "CDJ Playlist V1.1\r\nBLUE0001 0\r\nBLUE0001 1\r\n";

// The voice phrases of the fourteen commands, in their order. The playlist
// phrase holds no other phrase (the first command whose phrase a text holds
// is the one carried out).
constexpr const char* kPhrases =
    "wake up,next,go back,stop,play,pause,mute,louder,softer,speaker one,speaker two,custom,put on,what is playing";

// The user script of a house whose custom player the script plays: it keeps
// the playlist, the track and the status, and shows them on the slot's
// devices and the "Any" devices, as the plug-in does for the players it
// drives itself.
constexpr const char* kPlayerScript = R"(
local tracks, at, status = {}, 0, "stopped"

local function SplitParameter(p)
  local slot, value = string.match(p, "^([^\0]*)\0(.*)$")
  if slot == nil then return p, "" end
  return slot, value
end

local function Show(slot)
  local unit = 2 * tonumber(slot) + 3
  hs.SetDeviceString("Q" .. unit, status)
  hs.SetDeviceString("Q1", status)
  if status ~= "stopped" then
    hs.SetDeviceString("Q" .. (unit + 1), tracks[at])
    hs.SetDeviceString("Q2", tracks[at])
  end
  return true
end

function LoadPlaylist(p)
  local slot, playlist = SplitParameter(p)
  tracks, at = {}, 1
  local folder = hs.GetINISetting("Corvane", "PlayListPath2", "", "kvoMusic.ini")
  for line in io.lines(folder .. playlist) do
    local name = string.match(line, "^#EXTINF:%d+,(.*)$")
    if name then table.insert(tracks, name) end
  end
  return #tracks > 0
end

function PlayPlaylist(slot) status = "playing"; return Show(slot) end
function PlayPlayer(slot) status = "playing"; return Show(slot) end
function PausePlayer(slot) status = "paused"; return Show(slot) end
function StopPlayer(slot) status = "stopped"; return Show(slot) end
function NextTrack(slot) at = math.min(at + 1, #tracks); return Show(slot) end
)";

// The playlists offered to browsers and to voice commands: rows of the
// library database the plug-in uses (made when it is not there yet), before
// its first start, for the playlists of `type` ("m3u" or "pla") in `folder`.
void OfferPlaylists(const fs::path& database, const fs::path& folder, const std::string& type = "m3u") {
  if (!fs::exists(database)) {
    fs::create_directories(database.parent_path());
    library::LibraryLog log{[](std::string_view) {}, [](std::string_view, const std::exception&) {}};
    library::InitLibraryDatabase(database.native(), "", log);
  }
  db::Database db = db::Database::Open(database);
  for (const char* name : {"Party", "Jazz"}) {
    db.ExecuteCommand("INSERT INTO Playlists (FilePath, Filename, Type, Browser, Device) VALUES (?, ?, ?, 1, 0)",
                      (folder / (std::string(name) + "." + type)).native(), name, type);
  }
}

// The plug-in's own library database in the host folder `home`.
fs::path PluginDatabase(const fs::path& home) { return home / "Data" / "kvoMusic" / "kvoMusic.mdb"; }

// The jukebox's library and options in a host folder `home` (of the host's
// computer or of MUSICPC): the albums of the two playlists in a library
// database, the playlists as .pla files, and the registry file that points
// the jukebox program at both; `slinke_server` says the Slink-e server is set
// up there, as kvoMusicServer needs to drive a jukebox.
void InstallJukeboxLibrary(const fs::path& home, bool slinke_server) {
  const fs::path folder = home / "jukebox";
  const fs::path database = folder / "library.mdb";
  fs::create_directories(folder);
  library::LibraryLog log{[](std::string_view) {}, [](std::string_view, const std::exception&) {}};
  library::InitLibraryDatabase(database.native(), "", log);
  db::Database db = db::Database::Open(database);
  for (const auto& [cdjid, title, artist] :
       {std::tuple{"GOLD0001", "Gold", "Abba"}, std::tuple{"JAZZ0001", "Jazz", "Queen"},
        std::tuple{"BLUE0001", "Kind of Blue", "Miles"}}) {
    db.ExecuteCommand("INSERT INTO Albums (CDJID, Title, Artist) VALUES (?, ?, ?)", cdjid, title, artist);
  }
  struct Track {
    const char* cdjid;
    int number;
    const char* title;
    const char* artist;
    int seconds;
  };
  for (const Track& track : {Track{"GOLD0001", 1, "Dancing Queen", "Abba", 245}, Track{"GOLD0001", 2, "SOS", "Abba", 200},
                             Track{"JAZZ0001", 1, "Bicycle Race", "Queen", 181},
                             Track{"BLUE0001", 1, "So What", "Miles", 100},
                             Track{"BLUE0001", 2, "Blue in Green", "Miles", 200}}) {
    db.ExecuteCommand(
        "INSERT INTO Tracks (CDJID, Track, Title, Artist, Minutes, Seconds, SoundFile) VALUES (?, ?, ?, ?, ?, ?, ?)",
        track.cdjid, track.number, track.title, track.artist, track.seconds / 60, track.seconds % 60,
        "/music/" + std::string(track.artist) + "/" + track.title + ".mp3");
  }
  WriteFile(folder / "pla" / "Party.pla", kPartyPla);
  WriteFile(folder / "pla" / "Jazz.pla", kJazzPla);
  ini::IniFile registry;
  registry.Set(library::kCDJOptionsKey, "New DB Path", database.native());
  registry.Set(library::kCDJOptionsKey, "Playlist Directory", (folder / "pla").native());
  if (slinke_server) registry.Set(library::kSlinkeServerOptionsKey, "COM Ports to Check", "1");
  fs::create_directories(home / "Config");
  registry.Save(home / "Config" / std::string(library::kRegistryFile));
}

// What plays: a stand-in program, the media player the plug-in holds, or
// the user script (a custom player).
enum class Program {
  kWinamp,
  kJukebox,
  kMediaPlayer,
  kScript
};

// Which parts of a house with a music computer restart, in what order.
enum class Restart {
  kNone,
  kMusicComputer,   // its server and its players' programs die; the server starts again
  kHost,            // kvohost dies and starts again
  kHostThenServer,  // the music computer goes down; the host restarts while it is down, then it comes back
  kServerThenHost,  // both go down; the music computer comes back first, then the host
};

// One player kind in one mode, in slot 0 of the house (and, in the restart
// table, the order its parts restart in).
struct PlayerCase {
  const char* name;
  const char* kind;         // the count setting's kind name ("PlayerCount" + kind)
  const char* slot_key;     // the slot's settings key (its enabled flag; + "Exe": its program)
  const char* player_name;  // the slot's name, as buttons and DefaultPlayer name it
  Program program;
  bool remote;  // its program lies on MUSICPC
  Restart restart = Restart::kNone;

  friend void PrintTo(const PlayerCase& c, std::ostream* out) { *out << c.name; }
};

const PlayerCase kCases[] = {
    {"WinampLocal", "Winamp", "Winamp1", "Winamp 1", Program::kWinamp, false},
    {"WinampRemote", "Winamp", "Winamp1", "Winamp 1", Program::kWinamp, true},
    {"MediaPlayerLocal", "WMP", "WMP1", "WMP 1", Program::kMediaPlayer, false},
    {"MediaPlayerRemote", "WMP", "WMP1", "WMP 1", Program::kMediaPlayer, true},
    {"JukeboxLocal", "CDJ", "CDJ", "CDJ", Program::kJukebox, false},
    {"JukeboxRemote", "CDJ", "CDJ", "CDJ", Program::kJukebox, true},
    {"CustomScript", "Custom", "Custom", "Custom", Program::kScript, false},
};

std::string CaseName(const ::testing::TestParamInfo<PlayerCase>& info) { return info.param.name; }

// How often the host log holds `text`.
std::size_t Occurrences(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// Waits up to 10 s for the host log to hold `text`.
bool HostLogHolds(const RunningHouse& house, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (house.HostLog().find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  return house.HostLog().find(text) != std::string::npos;
}

class HousePlayers : public ::testing::TestWithParam<PlayerCase> {
 protected:
  void SetUp() override {
    const PlayerCase& c = GetParam();
    house_.PlaylistDevice(41, "Party");
    house_.PlaylistDevice(42, "Jazz");
    std::string program;
    switch (c.program) {
      case Program::kWinamp:
        program = house_.WinampProgram().native();
        break;
      case Program::kMediaPlayer:
        program = "/opt/wmp/wmplayer";
        break;
      case Program::kJukebox:
        program = house_.JukeboxProgram().native();
        InstallJukeboxLibrary(c.remote ? house_.ServerHome() : house_.Home(), c.remote);
        // The library is the jukebox's; its track-field and status role devices
        // show what it plays.
        house_.Setting("Vazodo_CDJ_DB", "default");
        house_.Setting("PopulateTTFDevices", "1");
        house_.Setting("HomeseerTTFCommands", "1");
        break;
      case Program::kScript:
        WriteFile(house_.Home() / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt", kPlayerScript);
        house_.Setting("ScriptEnable", "1");
        OfferPlaylists(PluginDatabase(house_.Home()), house_.Playlists());
        break;
    }
    if (c.program != Program::kJukebox) {
      house_.Playlist("Party.m3u", kParty);
      house_.Playlist("Jazz.m3u", kJazz);
    }
    if (c.remote) program = RunningHouse::OnRemoteComputer(program);
    program_ = program;
    ConfigureSlot(house_);
    MoreSettings();
    if (c.remote) house_.StartServer();
    house_.StartHost();
  }

  // The slot of the case in `house`, named by its buttons and voice.
  void ConfigureSlot(RunningHouse& house) const {
    const PlayerCase& c = GetParam();
    house.Setting("PlayerCount" + std::string(c.kind), "1");
    house.Setting(c.slot_key, "1");
    house.Setting(c.slot_key + std::string("Exe"), program_);
    house.Setting("DefaultPlayer", c.player_name);
    house.Setting("VRButton", kPhrases);
  }

  // What a fixture of its own adds to the house before it starts.
  virtual void MoreSettings() {}

  // A failing case shows what the programs logged.
  void TearDown() override {
    if (!HasFailure()) return;
    std::cout << "---- host log\n"
              << house_.HostLog() << "---- server log\n"
              << house_.ServerLog();
  }

  // The commands as a house gives them: device commands and buttons, and
  // voice where nothing else does it. A custom player hears only voice: the
  // script's hooks, which perform its actions, are not run for device
  // commands and buttons.
  bool ByVoice() const { return GetParam().program == Program::kScript; }
  void Load() { ByVoice() ? house_.Voice("put on Party") : house_.SetIO("Q41", 0); }  // Party, on slot 0
  void Pause() { ByVoice() ? house_.Voice("pause") : house_.SetIO("Q3", 1); }
  void Play() { ByVoice() ? house_.Voice("play") : house_.Button(std::string(GetParam().player_name) + " Play"); }
  void Next() { house_.Voice("next"); }  // no device command or button moves to the next track
  void Stop() { ByVoice() ? house_.Voice("stop") : house_.SetIO("Q3", 0); }

  // The slot's devices and the composite ones show the status and the track
  // (a local jukebox's track text begins with a small image of its cover); a
  // local jukebox's role devices show the status and the current song too.
  // (A remote jukebox's announcements, which fill them, reach the server on
  // its own computer, not this host.)
  bool LocalJukebox() const { return GetParam().program == Program::kJukebox && !GetParam().remote; }
  // The slot's track text shows `track`.
  bool ShowsTrack(const std::string& shown, const std::string& track) const {
    return LocalJukebox() ? shown.starts_with("<img ") && shown.ends_with(">" + track) : shown == track;
  }

  void ExpectShown(const std::string& status, const std::string& track, const std::string& when) {
    const bool local_jukebox = LocalJukebox();
    EXPECT_TRUE(house_.WaitForDevice("Q3", status)) << when << ": " << house_.DeviceString("Q3");
    EXPECT_EQ(house_.DeviceString("Q1"), status) << when;
    if (local_jukebox) {
      EXPECT_TRUE(house_.WaitForDevice("z63", status)) << when << ": " << house_.DeviceString("z63");
    }
    if (track.empty()) return;
    const auto shows_track = [&](const std::string& shown) { return ShowsTrack(shown, track); };
    EXPECT_TRUE(house_.WaitForDevice("Q4", shows_track)) << when << ": " << house_.DeviceString("Q4");
    EXPECT_PRED1(shows_track, house_.DeviceString("Q2")) << when;
    if (local_jukebox) {
      const std::string title = track.substr(track.find(" - ") + 3);
      EXPECT_TRUE(house_.WaitForDevice("z9", [&](const std::string& shown) {
        return shown.find(title) != std::string::npos;
      })) << when
          << ": " << house_.DeviceString("z9");
    }
  }

  // Quick presses of Volume Down each count: two given at once move the
  // slot's Volume device twice as far as one. (A custom player's volume is
  // the script's own.)
  void ExpectEachVolumePressCounts() {
    // The device shows the volume as a number and "%".
    const auto number = [](const std::string& shown) { return shown.ends_with('%') && IsNumeric(shown.substr(0, shown.size() - 1)); };
    ASSERT_TRUE(house_.WaitForDevice("Q20", number)) << house_.DeviceString("Q20");
    const double start = Val(house_.DeviceString("Q20"));
    house_.Voice("softer");
    ASSERT_TRUE(house_.WaitForDevice("Q20", [&](const std::string& shown) { return number(shown) && Val(shown) != start; }))
        << "one press: " << house_.DeviceString("Q20");
    const double one = Val(house_.DeviceString("Q20"));
    const double step = start - one;
    ASSERT_GT(step, 0);
    ASSERT_GE(one - 2 * step, 0) << "the volume is too low for two more steps";
    house_.Voice("softer");
    house_.Voice("softer");
    EXPECT_TRUE(house_.WaitForDevice("Q20", [&](const std::string& shown) {
      return number(shown) && std::abs(Val(shown) - (one - 2 * step)) <= 1;
    })) << "from "
        << one << " by two steps of " << step << ": " << house_.DeviceString("Q20");
  }

  // Party loaded, moved on to its second track and paused there.
  void PauseOnTheSecondTrack() {
    Load();
    ExpectShown("playing", "Abba - Dancing Queen", "loaded");
    Next();
    ExpectShown("playing", "Abba - SOS", "next");
    Pause();
    ExpectShown("paused", "Abba - SOS", "paused");
  }

  // The slot shows the status and the track at once and on, without a break,
  // for `period` (while what restarted links up and its player comes back).
  void ExpectStaysShown(const std::string& status, const std::string& track, const std::string& when,
                        std::chrono::milliseconds period = 6s) {
    const auto until = std::chrono::steady_clock::now() + period;
    do {
      const std::map<std::string, std::string> shown = house_.DeviceStrings();
      const auto string_of = [&](const char* code) {
        const auto found = shown.find(code);
        return found != shown.end() ? found->second : std::string();
      };
      if (string_of("Q3") != status || !ShowsTrack(string_of("Q4"), track)) {
        ADD_FAILURE() << when << ": the slot shows " << string_of("Q3") << ", " << string_of("Q4") << " instead of "
                      << status << ", " << track;
        return;
      }
      std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < until);
  }

  RunningHouse house_{"house"};
  std::string program_;  // the slot's program path
};

TEST_P(HousePlayers, APlaylistPlaysAndTheTransportShowsOnTheDevices) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  // The playlist device a command loaded names its player; a Winamp's or
  // media player's Playlist device, local or remote, names the playlist it
  // loaded.
  const Program program = GetParam().program;
  if (!ByVoice()) {
    EXPECT_EQ(house_.DeviceString("Q41"), GetParam().player_name);
  }
  if (program == Program::kWinamp || program == Program::kMediaPlayer) {
    EXPECT_TRUE(house_.WaitForDevice("Q30", "Party")) << house_.DeviceString("Q30");
  }
  // (A jukebox reports no volume: its steps are commands of their own.)
  if (!ByVoice() && program != Program::kJukebox) ExpectEachVolumePressCounts();
  Next();
  ExpectShown("playing", "Abba - SOS", "next");
  Pause();
  ExpectShown("paused", "Abba - SOS", "paused");
  Play();
  ExpectShown("playing", "Abba - SOS", "played");
  Stop();
  ExpectShown("stopped", "", "stopped");
}

INSTANTIATE_TEST_SUITE_P(Kinds, HousePlayers, ::testing::ValuesIn(kCases), CaseName);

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

INSTANTIATE_TEST_SUITE_P(Kinds, RemoteHousePlayers, ::testing::Values(kCases[1], kCases[3], kCases[5]), CaseName);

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
    }
  }

  // The host log's lines saying the slot is back at the item and status the
  // test gives it (item 2 of Party, its playlist's type as its kind names it).
  std::size_t BackLines(const std::string& status) {
    const std::string back = std::string(GetParam().player_name) + ": back at item 2 of Party.";
    std::size_t count = 0;
    for (const std::string& line : SplitLines(house_.HostLog())) {
      if (line.find(back) != std::string::npos && line.ends_with(", " + status)) ++count;
    }
    return count;
  }

  // The slot comes back on its item in its state, and its Playlist device
  // names its playlist. Where the server lost it, the host gave it again and
  // says once it is back there (`back_before` lines said so before); it then
  // shows it on for a poll or two.
  void ExpectBack(const std::string& status, const std::string& when, std::size_t back_before) {
    if (GetParam().restart != Restart::kHost) {
      Eventually([&] { return BackLines(status) > back_before; }, 40s, 100ms);
      EXPECT_EQ(BackLines(status), back_before + 1) << when;
    }
    ExpectShown(status, "Abba - SOS", when);
    ExpectStaysShown(status, "Abba - SOS", when, 3s);
    if (GetParam().program != Program::kJukebox) {
      EXPECT_TRUE(house_.WaitForDevice("Q30", "Party", 5s)) << when << ": " << house_.DeviceString("Q30");
    }
  }

  static constexpr const char* kLostServer = "Remote connection to MUSICPC ended";
};

// Whatever restarts, in whatever order, the slot comes back on its item in
// its state, paused or playing, with no new load, and is obeyed from there:
// no program plays what the slot does not show.
TEST_P(RestartHousePlayers, TheSlotComesBackOnItsItemInItsState) {
  PauseOnTheSecondTrack();

  std::size_t back_before = BackLines("paused");
  RestartInOrder();
  ExpectBack("paused", "after a restart while paused", back_before);
  if (HasFailure()) return;
  Play();
  ExpectShown("playing", "Abba - SOS", "played after a restart while paused");

  back_before = BackLines("playing");
  RestartInOrder();
  ExpectBack("playing", "after a restart while playing", back_before);
  Pause();
  ExpectShown("paused", "Abba - SOS", "paused after the restarts");
}

constexpr PlayerCase Restarting(PlayerCase kind, const char* name, Restart restart) {
  kind.name = name;
  kind.restart = restart;
  return kind;
}

const PlayerCase kRestartCases[] = {
    Restarting(kCases[1], "WinampRemoteMusicComputer", Restart::kMusicComputer),
    Restarting(kCases[3], "MediaPlayerRemoteMusicComputer", Restart::kMusicComputer),
    Restarting(kCases[5], "JukeboxRemoteMusicComputer", Restart::kMusicComputer),
    Restarting(kCases[1], "WinampRemoteHost", Restart::kHost),
    Restarting(kCases[3], "MediaPlayerRemoteHost", Restart::kHost),
    Restarting(kCases[5], "JukeboxRemoteHost", Restart::kHost),
    Restarting(kCases[1], "WinampRemoteHostThenServer", Restart::kHostThenServer),
    Restarting(kCases[3], "MediaPlayerRemoteHostThenServer", Restart::kHostThenServer),
    Restarting(kCases[5], "JukeboxRemoteHostThenServer", Restart::kHostThenServer),
    Restarting(kCases[1], "WinampRemoteServerThenHost", Restart::kServerThenHost),
    Restarting(kCases[3], "MediaPlayerRemoteServerThenHost", Restart::kServerThenHost),
    Restarting(kCases[5], "JukeboxRemoteServerThenHost", Restart::kServerThenHost),
};

INSTANTIATE_TEST_SUITE_P(Orders, RestartHousePlayers, ::testing::ValuesIn(kRestartCases), CaseName);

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

INSTANTIATE_TEST_SUITE_P(Kinds, DeletedPlaylistHousePlayers, ::testing::Values(kCases[1], kCases[3], kCases[5]),
                         CaseName);

// ---- Two houses on one music computer, polling one slot.

class SharedServerHousePlayers : public HousePlayers {
 protected:
  void SetUp() override {
    house_.SlowWinampStart(1s);
    // Both houses name one library: the server builds its players once.
    house_.Setting("Vazodo_CDJ_DB", (house_.Home() / "Data" / "kvoMusic" / "kvoMusic.mdb").native());
    HousePlayers::SetUp();
    if (HasFatalFailure()) return;
    second_.PlaylistDevice(41, "Party");
    second_.PlaylistDevice(42, "Jazz");
    ConfigureSlot(second_);
    second_.ShareMusicComputerOf(house_);
    second_.StartHost();
  }

  void TearDown() override {
    HousePlayers::TearDown();
    if (HasFailure()) std::cout << "---- the second house's host log\n"
                                << second_.HostLog();
  }

  // Goes before the first house, whose server it shares.
  RunningHouse second_{"second-house"};
};

// What one house does shows in the other at its next polls (the server's
// "same" answers are its connection's), and the server's log names the
// connection each frame came on.
TEST_P(SharedServerHousePlayers, EachHouseSeesWhatTheOtherDid) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  EXPECT_TRUE(second_.WaitForDevice("Q4", "Abba - Dancing Queen")) << "the second house: " << second_.DeviceString("Q4");
  Next();
  ExpectShown("playing", "Abba - SOS", "next");
  EXPECT_TRUE(second_.WaitForDevice("Q4", "Abba - SOS", 10s)) << "the second house: " << second_.DeviceString("Q4");
  second_.SetIO("Q3", 1);  // the second house pauses it
  EXPECT_TRUE(house_.WaitForDevice("Q3", "paused", 10s)) << house_.DeviceString("Q3");
  EXPECT_TRUE(second_.WaitForDevice("Q3", "paused", 10s)) << "the second house: " << second_.DeviceString("Q3");

  const std::string log = house_.ServerLog();
  const std::size_t second_connection = log.find("Connection request id 2 from");
  ASSERT_NE(second_connection, std::string::npos);
  EXPECT_NE(log.find(" from 127.0.0.1(1)\n", second_connection), std::string::npos)
      << "no frame of the first connection is logged as its own once the second came";
}

// The music computer restarts, and the second house loads another playlist
// at once: the first house does not load its own over it, and both show
// what plays.
TEST_P(SharedServerHousePlayers, WhatTheOtherLoadedAfterARestartIsNotReplaced) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  EXPECT_TRUE(second_.WaitForDevice("Q4", "Abba - Dancing Queen")) << "the second house: " << second_.DeviceString("Q4");
  house_.RestartMusicComputer();
  second_.SetIO("Q42", 0);  // Jazz
  EXPECT_TRUE(second_.WaitForDevice("Q4", "Miles - So What")) << "the second house: " << second_.DeviceString("Q4");
  EXPECT_TRUE(house_.WaitForDevice("Q4", "Miles - So What")) << house_.DeviceString("Q4");
  for (RunningHouse* house : {&house_, &second_}) {
    const auto until = std::chrono::steady_clock::now() + 8s;
    while (std::chrono::steady_clock::now() < until) {
      const std::string track = house->DeviceString("Q4");
      ASSERT_EQ(track, "Miles - So What") << (house == &second_ ? "the second house" : "the first house");
      std::this_thread::sleep_for(200ms);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SharedServerHousePlayers, ::testing::Values(kCases[1], kCases[3]), CaseName);

// ---- The jukebox program: killed, and paused while the host restarts.

class JukeboxHousePlayers : public HousePlayers {};

// A jukebox program that dies shows as gone, as a Winamp does; the next load
// starts it again.
TEST_P(JukeboxHousePlayers, AKilledJukeboxProgramShowsUnloaded) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  const std::vector<pid_t> jukeboxes = house_.JukeboxesRunning();
  ASSERT_EQ(jukeboxes.size(), 1u);
  ::kill(jukeboxes.front(), SIGKILL);
  EXPECT_TRUE(house_.WaitForDevice("Q3", "unloaded", 10s)) << house_.DeviceString("Q3");
  EXPECT_EQ(house_.DeviceString("Q1"), "unloaded");
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded again");
}

INSTANTIATE_TEST_SUITE_P(Kinds, JukeboxHousePlayers, ::testing::Values(kCases[4], kCases[5]), CaseName);

// "next" and "pause" given at once: the devices show the track the jukebox
// moved to, paused, and at once again once it plays on.
TEST_P(JukeboxHousePlayers, APauseRightAfterNextShowsTheNewTrack) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  Next();
  Pause();
  ExpectShown("paused", "Abba - SOS", "paused right after next");
  Play();
  ExpectShown("playing", "Abba - SOS", "played on");
  // A jukebox stopped is no jukebox gone: it plays again.
  Stop();
  ExpectShown("stopped", "", "stopped");
  Play();
  ExpectShown("playing", "", "played after the stop");
  EXPECT_EQ(house_.HostLog().find(" refused: "), std::string::npos);
}

// Paused, then moved on (next, then previous): while still paused, the
// devices and "what is playing" show the track it moved to, and go on
// showing it once it plays on.
TEST_P(JukeboxHousePlayers, APausedJukeboxMovedOnShowsItsNewTrackAtOnce) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  Pause();
  ExpectShown("paused", "Abba - Dancing Queen", "paused");
  Next();
  ExpectShown("paused", "Abba - SOS", "next while paused");
  house_.Voice("what is playing");
  EXPECT_TRUE(HostLogHolds(house_, "\tSpeak\tPaused at SOS on Gold by Abba\n"));
  house_.SetIO("Q3", 2);  // Play
  ExpectShown("playing", "Abba - SOS", "played after next while paused");
  Pause();
  ExpectShown("paused", "Abba - SOS", "paused again");
  house_.Voice("go back");
  ExpectShown("paused", "Abba - Dancing Queen", "previous while paused");
  house_.SetIO("Q3", 2);
  ExpectShown("playing", "Abba - Dancing Queen", "played after previous while paused");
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

INSTANTIATE_TEST_SUITE_P(Kinds, LocalJukeboxHousePlayers, ::testing::Values(kCases[4]), CaseName);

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

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsReadHousePlayers, ::testing::Values(kCases[0], kCases[1], kCases[2], kCases[3], kCases[4], kCases[5]),
                         CaseName);

// ---- A player program that dies.

class GoneProgramHousePlayers : public HousePlayers {
 protected:
  // The user script's "custom" hook adds a track, searches and saves.
  void MoreSettings() override {
    const std::string type = GetParam().program == Program::kJukebox ? ".pla" : ".m3u";
    WriteFile(house_.Home() / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt",
              "function custom1(slot)\n"
              "  cv.SetMethod(0, \"PlaylistAddBottom\", \"/music/Abba/Gold/Abba - SOS.mp3\")\n"
              "  cv.SetMethod(0, \"Search\", \"abba\")\n"
              "  cv.SetMethod(0, \"SavePlaylist\", \"Saved" +
                  type +
                  "\")\n"
                  "end\n");
    house_.Setting("ScriptEnable", "1");
  }
};

// A player whose program was killed shows as gone with no track; each
// command refused to it says so in the host log (the same one again counted),
// and "what is playing" says it is not running.
TEST_P(GoneProgramHousePlayers, CommandsToAKilledProgramAreRefusedAloud) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  const bool winamp = GetParam().program == Program::kWinamp;
  const std::vector<pid_t> programs = winamp ? house_.WinampsRunning() : house_.JukeboxesRunning();
  ASSERT_EQ(programs.size(), 1u);
  ::kill(programs.front(), SIGKILL);
  ASSERT_TRUE(house_.WaitForDevice("Q3", "unloaded", 15s)) << house_.DeviceString("Q3");
  EXPECT_TRUE(house_.WaitForDevice("Q4", "", 5s)) << house_.DeviceString("Q4");
  EXPECT_EQ(house_.DeviceString("Q2"), "");

  Pause();
  Pause();
  const auto said = [&](const std::string& text, std::size_t times) {
    Eventually([&] { return Occurrences(house_.HostLog(), text) >= times; }, 10s, 100ms);
    return Occurrences(house_.HostLog(), text) == times;
  };
  const std::string refused = std::string(GetParam().player_name) + ": PausePlayer refused: ";
  EXPECT_TRUE(said(refused, 2));
  EXPECT_TRUE(said("(refused 2 times)", 1));
  house_.Voice("what is playing");
  EXPECT_TRUE(said("\tSpeak\t" + std::string(GetParam().player_name) + " is not running\n", 1));

  // What a script asks of it is refused aloud at once too (a Winamp adds
  // and searches nothing in any case).
  house_.Voice("custom");
  const std::string name = GetParam().player_name;
  EXPECT_TRUE(said(name + ": SavePlaylist refused: ", 1));
  if (GetParam().program == Program::kJukebox) {
    EXPECT_TRUE(said(name + ": PlaylistAddBottom refused: ", 1));
    EXPECT_TRUE(said(name + ": Search refused: ", 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, GoneProgramHousePlayers, ::testing::Values(kCases[0], kCases[1], kCases[4], kCases[5]),
                         CaseName);

// ---- A playlist whose file is gone.

// What a user script adds to the house of a missing playlist's case: its
// "custom" hook loads Jazz through the plug-in ("cv"), and the hooks of the
// commands the case gives let them run.
std::string LoadingScript(const std::string& playlist_type) {
  return "function custom1(slot) cv.SetMethod(0, \"LoadPlaylist\", \"Jazz" + playlist_type +
         "\") end\n"
         "function NextTrack(slot) return true end\n"
         "function PlayPlayer(slot) return true end\n"
         "function PausePlayer(slot) return true end\n"
         "function LoadPlaylist(p) return true end\n"
         "function PlayPlaylist(slot) return true end\n";
}

class MissingPlaylistHousePlayers : public HousePlayers {
 protected:
  // The library offers both playlists to voice; the user script can load one
  // (a custom player's script plays it too). A remote jukebox's playlists
  // are where its computer keeps them.
  void MoreSettings() override {
    const PlayerCase& c = GetParam();
    // A local jukebox's library is the jukebox's own database; a remote
    // one's host has no jukebox options and keeps its own.
    if (c.program == Program::kJukebox) {
      OfferPlaylists(LocalJukebox() ? house_.Home() / "jukebox" / "library.mdb" : PluginDatabase(house_.Home()),
                     JukeboxPlaylists(), "pla");
    } else if (c.program != Program::kScript) {  // a custom player's house offers them already
      OfferPlaylists(PluginDatabase(house_.Home()), house_.Playlists());
    }
    const fs::path script = house_.Home() / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt";
    if (c.program == Program::kScript) {
      WriteFile(script, std::string(kPlayerScript) +
                            "function custom1(slot) cv.SetMethod(0, \"LoadPlaylist\", \"Jazz.m3u\") end\n");
    } else {
      WriteFile(script, LoadingScript(PlaylistType()));
      house_.Setting("ScriptEnable", "1");
    }
    if (c.program == Program::kJukebox && c.remote) {
      // The music computer's jukebox folder, on a disk both computers see.
      house_.Setting("PlayListPath", JukeboxPlaylists().native() + "/");
    }
  }

  std::string PlaylistType() const { return GetParam().program == Program::kJukebox ? ".pla" : ".m3u"; }
  fs::path JukeboxPlaylists() const {
    return (GetParam().remote ? house_.ServerHome() : house_.Home()) / "jukebox" / "pla";
  }
  fs::path JazzFile() const {
    return (GetParam().program == Program::kJukebox ? JukeboxPlaylists() : house_.Playlists()) /
           ("Jazz" + PlaylistType());
  }
  // The house's own road for Jazz (a custom player plays what voice loads).
  void LoadJazz() { ByVoice() ? house_.Voice("put on Jazz") : house_.SetIO("Q42", 0); }

  // Party plays, Jazz's file goes and `load_jazz` asks for it: one host log
  // line names the file; what played plays on, named on its devices as it
  // was, and no playlist device names the player for Jazz. The player keeps
  // its control: next moves on, and Jazz plays once its file is back.
  void ExpectJazzRefused(const std::function<void()>& load_jazz) {
    const bool names_party = !ByVoice();  // a command, not the script, loaded it
    Load();
    ExpectShown("playing", "Abba - Dancing Queen", "loaded");
    const bool names_playlist = GetParam().program == Program::kWinamp || GetParam().program == Program::kMediaPlayer;
    if (names_playlist) {
      ASSERT_TRUE(house_.WaitForDevice("Q30", "Party")) << house_.DeviceString("Q30");
    }
    const std::string jazz = ReadFile(JazzFile());
    fs::remove(JazzFile());
    load_jazz();
    const std::string missing = "/Jazz" + PlaylistType() + " is missing";
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Occurrences(house_.HostLog(), missing) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
    }
    ExpectStaysShown("playing", "Abba - Dancing Queen", "after the refused load", 3s);
    EXPECT_EQ(Occurrences(house_.HostLog(), missing), 1u);
    EXPECT_EQ(house_.DeviceString("Q42"), "");
    if (names_party) {
      EXPECT_EQ(house_.DeviceString("Q41"), GetParam().player_name);
    }
    if (names_playlist) {
      EXPECT_EQ(house_.DeviceString("Q30"), "Party");
    }

    Next();
    ExpectShown("playing", "Abba - SOS", "next after the refused load");
    WriteFile(JazzFile(), jazz);
    LoadJazz();
    ExpectShown("playing", "Miles - So What", "Jazz loaded once its file is back");
    if (names_playlist) {
      EXPECT_TRUE(house_.WaitForDevice("Q30", "Jazz")) << house_.DeviceString("Q30");
    }
  }
};

TEST_P(MissingPlaylistHousePlayers, ByDevice) {
  ExpectJazzRefused([&] { house_.SetIO("Q42", 0); });
}

TEST_P(MissingPlaylistHousePlayers, ByButton) {
  ExpectJazzRefused([&] { house_.Button(std::string("Jazz@") + GetParam().player_name); });
}

TEST_P(MissingPlaylistHousePlayers, ByVoice) {
  ExpectJazzRefused([&] { house_.Voice("put on Jazz"); });
}

TEST_P(MissingPlaylistHousePlayers, ByScript) {
  ExpectJazzRefused([&] { house_.Voice("custom"); });
}

// "put on party" finds Party's file, whose name is written otherwise: the
// music that played gives way to Party.
TEST_P(MissingPlaylistHousePlayers, ANameInAnotherLetterCaseFindsItsFile) {
  LoadJazz();
  ExpectShown("playing", "Miles - So What", "Jazz loaded");
  house_.Voice("put on party");
  ExpectShown("playing", "Abba - Dancing Queen", "party asked for");
  EXPECT_EQ(house_.HostLog().find(" is missing"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MissingPlaylistHousePlayers, ::testing::ValuesIn(kCases), CaseName);

// The playlists lie in a folder only the music computer sees (the settings
// name it "//MUSICPC/..."): the host cannot look for the file, its server
// can. A load its server refuses changes nothing either.
class UnseenFolderHousePlayers : public MissingPlaylistHousePlayers {
 protected:
  void MoreSettings() override {
    MissingPlaylistHousePlayers::MoreSettings();
    house_.Setting("PlayListPath2", RunningHouse::OnRemoteComputer(house_.Playlists()) + "/");
    if (GetParam().program == Program::kJukebox) {
      house_.Setting("PlayListPath", RunningHouse::OnRemoteComputer(JukeboxPlaylists()) + "/");
    }
  }
};

TEST_P(UnseenFolderHousePlayers, ByDevice) {
  ExpectJazzRefused([&] { house_.SetIO("Q42", 0); });
}

TEST_P(UnseenFolderHousePlayers, ByButton) {
  ExpectJazzRefused([&] { house_.Button(std::string("Jazz@") + GetParam().player_name); });
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnseenFolderHousePlayers, ::testing::Values(kCases[1], kCases[3], kCases[5]), CaseName);

// ---- A player program that hangs.

// The running stand-in of the Winamp of a slot (its window class names the slot).
pid_t WinampOfSlot(const RunningHouse& house, int slot) {
  const std::string class_name = "kvoMusic" + std::to_string(slot);
  for (const pid_t winamp : house.WinampsRunning()) {
    std::string command_line = ReadFile(fs::path("/proc") / std::to_string(winamp) / "cmdline");
    std::replace(command_line.begin(), command_line.end(), '\0', ' ');
    if ((command_line + " ").find("=" + class_name + " ") != std::string::npos) return winamp;
  }
  return 0;
}

// Stops a program (SIGSTOP) for as long as it lives, and lets it go on.
class StoppedProgram {
 public:
  explicit StoppedProgram(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
  ~StoppedProgram() { GoOn(); }
  StoppedProgram(const StoppedProgram&) = delete;
  StoppedProgram& operator=(const StoppedProgram&) = delete;
  void GoOn() {
    if (pid_ != 0) ::kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

// Two Winamps, in slots 0 and 1, on the same computer.
class HungPlayerHousePlayers : public HousePlayers {
 protected:
  void MoreSettings() override {
    house_.Setting("PlayerCountWinamp", "2");
    house_.Setting("Winamp2", "1");
    const std::string program = house_.WinampProgram().native();
    house_.Setting("Winamp2Exe", GetParam().remote ? RunningHouse::OnRemoteComputer(program) : program);
  }
};

// A Winamp that hangs holds up nothing else: once its window is found not
// answering (one log line), the device list, the other slot's commands and
// its own are served at once, and its slot shows what it showed; when it
// goes on, its slot follows it again.
TEST_P(HungPlayerHousePlayers, AHungWinampHoldsUpNothingAndKeepsItsState) {
  Load();
  ASSERT_TRUE(house_.WaitForDevice("Q3", "playing")) << house_.DeviceString("Q3");
  ASSERT_TRUE(house_.WaitForDevice("Q4", "Abba - Dancing Queen")) << house_.DeviceString("Q4");
  house_.SetIO("Q42", 1);  // Jazz, on slot 1
  ASSERT_TRUE(house_.WaitForDevice("Q5", "playing")) << house_.DeviceString("Q5");
  ASSERT_TRUE(house_.WaitForDevice("Q6", "Miles - So What")) << house_.DeviceString("Q6");
  const pid_t winamp = WinampOfSlot(house_, 0);
  ASSERT_NE(winamp, 0);

  StoppedProgram hung(winamp);
  const auto logged = [&] {
    return house_.HostLog().find(" is not answering") != std::string::npos ||
           house_.ServerLog().find(" is not answering") != std::string::npos;
  };
  ASSERT_TRUE(Eventually(logged, 20s, 100ms));

  const auto quick = [](const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
  };
  EXPECT_LT(quick([&] { house_.DeviceStrings(); }), 1s) << "the device list";
  EXPECT_LT(quick([&] { house_.SetIO("Q3", 1); }), 1s) << "the hung Winamp's pause";
  EXPECT_LT(quick([&] { house_.SetIO("Q5", 1); }), 1s) << "the other Winamp's pause";
  EXPECT_TRUE(house_.WaitForDevice("Q5", "paused", 3s)) << house_.DeviceString("Q5");
  ExpectStaysShown("playing", "Abba - Dancing Queen", "while its Winamp hangs");
  const auto lines = [](const std::string& log) {
    std::size_t count = 0;
    for (std::size_t at = log.find(" is not answering"); at != std::string::npos; at = log.find(" is not answering", at + 1)) ++count;
    return count;
  };
  // One line, in the log of the program that drives it (a server's lines reach the host's log too).
  EXPECT_EQ(lines(house_.HostLog()), 1u);
  EXPECT_LE(lines(house_.ServerLog()), 1u);

  // It goes on: the pause it was given shows.
  hung.GoOn();
  EXPECT_TRUE(house_.WaitForDevice("Q3", "paused", 10s)) << house_.DeviceString("Q3");
  EXPECT_EQ(house_.DeviceString("Q4"), "Abba - Dancing Queen");
}

// A playlist given to a Winamp that hangs: the load holds up nothing, its
// hung program is ended with one log line, and a new Winamp plays it.
TEST_P(HungPlayerHousePlayers, ALoadGivenToAHungWinampEndsItWithOneLine) {
  Load();
  ASSERT_TRUE(house_.WaitForDevice("Q4", "Abba - Dancing Queen")) << house_.DeviceString("Q4");
  house_.SetIO("Q42", 1);  // Jazz, on slot 1
  ASSERT_TRUE(house_.WaitForDevice("Q6", "Miles - So What")) << house_.DeviceString("Q6");
  const pid_t winamp = WinampOfSlot(house_, 0);
  ASSERT_NE(winamp, 0);
  StoppedProgram hung(winamp);
  const auto not_answering = [&] { return Occurrences(house_.HostLog(), " is not answering") > 0; };
  ASSERT_TRUE(Eventually(not_answering, 20s, 100ms));

  const auto start = std::chrono::steady_clock::now();
  house_.SetIO("Q42", 0);  // Jazz, on slot 0
  house_.SetIO("Q5", 1);   // the other Winamp's pause, on the same computer
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the load and the other Winamp's pause";
  EXPECT_TRUE(house_.WaitForDevice("Q5", "paused", 5s)) << house_.DeviceString("Q5");
  EXPECT_TRUE(house_.WaitForDevice("Q4", "Miles - So What")) << house_.DeviceString("Q4");
  EXPECT_TRUE(house_.WaitForDevice("Q3", "playing")) << house_.DeviceString("Q3");
  EXPECT_EQ(Occurrences(house_.HostLog(), "did not answer: its Winamp program was ended"), 1u);
  EXPECT_NE(::kill(winamp, 0), 0) << "the hung Winamp still runs";
  hung.GoOn();
}

INSTANTIATE_TEST_SUITE_P(Kinds, HungPlayerHousePlayers, ::testing::Values(kCases[0], kCases[1]), CaseName);

// ---- A user script whose hook waits.

// The user script of a house that lets every action run, but its
// PausePlayer hook loops and its StopPlayer hook runs a program that takes
// its time.
constexpr const char* kWaitingScript = R"(
function PlayPlayer(slot) return true end
function NextTrack(slot) return true end
function PausePlayer(slot)
  while true do end
  return true
end
function StopPlayer(slot)
  os.execute("sleep 10 < /dev/null > /dev/null 2>&1")
  hs.SetDeviceString("Q2", "the script ran on")
  return true
end
)";

class ScriptHousePlayers : public HousePlayers {
 protected:
  void MoreSettings() override {
    WriteFile(house_.Home() / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt", kWaitingScript);
    house_.Setting("ScriptEnable", "1");
  }

  // How long a step takes.
  static std::chrono::steady_clock::duration Took(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
  }
};

// A hook that does not answer holds the house up once, briefly: its action
// is given up with one log line, and the house answers on. A loop is ended;
// while a program the script runs waits, the device list, device commands
// and buttons are served, and every hook is refused at once (one line each).
TEST_P(ScriptHousePlayers, AHookThatWaitsHoldsUpNothing) {
  const std::string given_up = "Script PausePlayer did not answer within 1000 ms";
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");

  EXPECT_LT(Took([&] { house_.Voice("pause"); }), 3s) << "a hook that loops";
  EXPECT_EQ(Occurrences(house_.HostLog(), given_up), 1u);
  EXPECT_EQ(house_.DeviceString("Q3"), "playing") << "the hook given up let its action run";
  house_.Voice("next");  // the script answers again
  ExpectShown("playing", "Abba - SOS", "next after the loop was ended");

  EXPECT_LT(Took([&] { house_.Voice("stop"); }), 3s) << "a hook that runs a program";
  EXPECT_EQ(Occurrences(house_.HostLog(), "Script StopPlayer did not answer within 1000 ms"), 1u);
  EXPECT_LT(Took([&] { house_.DeviceStrings(); }), 1s) << "the device list";
  EXPECT_LT(Took([&] { house_.SetIO("Q3", 1); }), 1s) << "a device command";
  EXPECT_TRUE(house_.WaitForDevice("Q3", "paused", 5s)) << house_.DeviceString("Q3");
  EXPECT_LT(Took([&] { house_.Button("Winamp 1 Play"); }), 1s) << "a button";
  EXPECT_TRUE(house_.WaitForDevice("Q3", "playing", 5s)) << house_.DeviceString("Q3");
  EXPECT_LT(Took([&] {
              house_.Voice("next");
              house_.Voice("next");
            }),
            1s)
      << "voice";
  EXPECT_EQ(Occurrences(house_.HostLog(), "Script NextTrack not run: the script still runs StopPlayer"), 1u);
  EXPECT_EQ(house_.DeviceString("Q4"), "Abba - SOS") << "a hook refused let its action run";
  // Once its program returns, the script's hooks run again; what it did
  // after the program (showing a text) was refused.
  const auto moved_on = [](const std::string& shown) { return shown != "Abba - SOS"; };
  Eventually(
      [&] {
        EXPECT_NE(house_.DeviceString("Q2"), "the script ran on");
        house_.Voice("next");
        return house_.WaitForDevice("Q4", moved_on, 1500ms);
      },
      30s);
  ExpectShown("playing", "Queen - Bicycle Race", "next once the script's program returned");
  EXPECT_NE(house_.DeviceString("Q2"), "the script ran on");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ScriptHousePlayers, ::testing::Values(kCases[0]), CaseName);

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
