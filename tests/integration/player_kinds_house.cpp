/*
 * Sets up a house around one player kind and checks what its devices show. SetUp turns a row of
 * the kinds table into settings, playlists and, where needed, a jukebox library or a user script,
 * and only then starts the server and the host. Commands go out through house_, and the Expect
 * methods watch the device strings that come back, mostly by waiting, because the programs run
 * apart from the test. program_ carries the slot's program path from SetUp to ConfigureSlot, so it
 * must be set first.
 */
#include "player_kinds_house.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <map>
#include <tuple>

#include "common/text.h"
#include "common/vb.h"
#include "library/library_location.h"
#include "library/library_schema.h"
#include "platform/db/db.h"
#include "platform/ini/ini_file.h"
#include "support/eventually.h"
#include "support/files.h"

namespace kvo::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The voice phrases of the fourteen commands, in their order. The playlist
// phrase holds no other phrase (the first command whose phrase a text holds
// is the one carried out).
constexpr const char* kPhrases =
    "wake up,next,go back,stop,play,pause,mute,louder,softer,speaker one,speaker two,custom,put on,what is playing";

}  // namespace

// Slot n shows its status on device 2n + 3 and its track on the next one, so slot 0 uses Q3 and
// Q4. LoadPlaylist gets the slot and the playlist in one string with a zero byte between them,
// keeps only the track names and returns false when it finds none; the devices change when a later
// hook calls Show. A stop leaves the track texts as they were, and NextTrack stays on the last
// track at the end of the list.
const char* const kPlayerScript = R"(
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

// Makes the schema only when the file is absent, so a jukebox library made earlier keeps its rows.
// It writes rows only, such as Party with type m3u and the path of Party.m3u in the folder; the
// playlist files themselves are written elsewhere.
void OfferPlaylists(const fs::path& database, const fs::path& folder, const std::string& type) {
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

fs::path PluginDatabase(const fs::path& home) { return home / "Data" / "kvoMusic" / "kvoMusic.mdb"; }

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
  // The .pla lines count tracks from 0 and these rows from 1: "GOLD0001 1" in Party.pla is track
  // 2, SOS. Artist and title must agree with the .m3u names, since the tests expect the same track
  // texts from either.
  for (const Track& track : {Track{"GOLD0001", 1, "Dancing Queen", "Abba", 245}, Track{"GOLD0001", 2, "SOS", "Abba", 200},
                             Track{"JAZZ0001", 1, "Bicycle Race", "Queen", 181},
                             Track{"BLUE0001", 1, "So What", "Miles", 100},
                             Track{"BLUE0001", 2, "Blue in Green", "Miles", 200}}) {
    // The length goes into two columns: 245 seconds become 4 minutes and 5 seconds.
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

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The vector is filled during dynamic initialization, so a global in another
// source file must not read it while it is being initialized itself.
const std::vector<PlayerCase> kCases = {
    {"WinampLocal", "Winamp", "Winamp1", "Winamp 1", Program::kWinamp, false},
    {"WinampRemote", "Winamp", "Winamp1", "Winamp 1", Program::kWinamp, true},
    {"MediaPlayerLocal", "WMP", "WMP1", "WMP 1", Program::kMediaPlayer, false},
    {"MediaPlayerRemote", "WMP", "WMP1", "WMP 1", Program::kMediaPlayer, true},
    {"JukeboxLocal", "CDJ", "CDJ", "CDJ", Program::kJukebox, false},
    {"JukeboxRemote", "CDJ", "CDJ", "CDJ", Program::kJukebox, true},
    {"CustomScript", "Custom", "Custom", "Custom", Program::kScript, false},
};

std::vector<PlayerCase> CasesWhere(const std::function<bool(const PlayerCase&)>& pick) {
  std::vector<PlayerCase> picked;
  std::copy_if(kCases.begin(), kCases.end(), std::back_inserter(picked), pick);
  return picked;
}

std::string CaseName(const ::testing::TestParamInfo<PlayerCase>& info) { return info.param.name; }

// Moves on by one character after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
std::size_t Occurrences(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

bool HostLogHolds(const RunningHouse& house, const std::string& text) {
  return Eventually([&] { return house.HostLog().find(text) != std::string::npos; }, 10s, 100ms);
}

void HousePlayers::SetUp() {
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
      // A remote jukebox runs on the server's computer, so its library goes into that home, and
      // only there is the Slink-e option written.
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
      // This player is driven by voice alone, so its playlists must be in the library for "put on
      // Party" to find them.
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
  // Comes after the slot's settings, so a derived fixture can replace them, and before either
  // program starts.
  MoreSettings();
  if (c.remote) house_.StartServer();
  house_.StartHost();
}

// Takes the house as a parameter, so a second house can be given the same slot. For Winamp 1 the
// slot's keys are PlayerCountWinamp, Winamp1 and Winamp1Exe.
void HousePlayers::ConfigureSlot(RunningHouse& house) const {
  const PlayerCase& c = GetParam();
  house.Setting("PlayerCount" + std::string(c.kind), "1");
  house.Setting(c.slot_key, "1");
  house.Setting(c.slot_key + std::string("Exe"), program_);
  house.Setting("DefaultPlayer", c.player_name);
  house.Setting("VRButton", kPhrases);
}

void HousePlayers::TearDown() {
  if (!HasFailure()) return;
  std::cout << "---- host log\n"
            << house_.HostLog() << "---- server log\n"
            << house_.ServerLog();
}

bool HousePlayers::ShowsTrack(const std::string& shown, const std::string& track) const {
  return LocalJukebox() ? shown.starts_with("<img ") && shown.ends_with(">" + track) : shown == track;
}

// Waits for the slot's own device, then reads the composite one once without waiting: Q1 must hold
// the status by the time Q3 does, and Q2 the track by the time Q4 does. An empty track ends the
// check after the status.
void HousePlayers::ExpectShown(const std::string& status, const std::string& track, const std::string& when) {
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
    // Drops the artist: in "Abba - SOS" the separator is found at 4, so the title starts at 7. The
    // track passed in must hold that separator.
    const std::string title = track.substr(track.find(" - ") + 3);
    EXPECT_TRUE(house_.WaitForDevice("z9", [&](const std::string& shown) {
      return shown.find(title) != std::string::npos;
    })) << when
        << ": " << house_.DeviceString("z9");
  }
}

// Learns the step from one press, then predicts the next two: from 60 to 55 the step is 5, so two
// more presses must end within 1 of 45. A failed ASSERT leaves only this method, and its caller
// goes on.
void HousePlayers::ExpectEachVolumePressCounts() {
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
  // Nearer to zero the volume could not fall by two whole steps, and the last check would fail
  // even if both presses counted.
  ASSERT_GE(one - 2 * step, 0) << "the volume is too low for two more steps";
  house_.Voice("softer");
  house_.Voice("softer");
  EXPECT_TRUE(house_.WaitForDevice("Q20", [&](const std::string& shown) {
    return number(shown) && std::abs(Val(shown) - (one - 2 * step)) <= 1;
  })) << "from "
      << one << " by two steps of " << step << ": " << house_.DeviceString("Q20");
}

// Each command is sent only after waiting for the one before it to show, so "next" acts on a
// playlist that already plays.
void HousePlayers::PauseOnTheSecondTrack() {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  Next();
  ExpectShown("playing", "Abba - SOS", "next");
  Pause();
  ExpectShown("paused", "Abba - SOS", "paused");
}

void HousePlayers::ExpectStaysShown(const std::string& status, const std::string& track, const std::string& when,
                                    std::chrono::milliseconds period) {
  // Kept outside the check so that the failure message shows the reading that broke it, not a
  // later one.
  std::map<std::string, std::string> shown;
  const auto string_of = [&](const char* code) {
    const auto found = shown.find(code);
    return found != shown.end() ? found->second : std::string();
  };
  const bool stayed = Throughout(
      [&] {
        // One reading supplies both Q3 and Q4, so status and track are judged together; a device
        // missing from it counts as an empty text.
        shown = house_.DeviceStrings();
        return string_of("Q3") == status && (track.empty() || ShowsTrack(string_of("Q4"), track));
      },
      period, 200ms);
  EXPECT_TRUE(stayed) << when << ": the slot shows " << string_of("Q3") << ", " << string_of("Q4") << " instead of "
                      << status << ", " << track;
}

}  // namespace kvo::test
