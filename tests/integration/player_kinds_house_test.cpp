// Each player kind run as a house runs it with no browser open: kvohost (and
// kvoMusicServer for a player on another computer) as real programs, driven
// only through the host's device commands, buttons and voice phrases. A
// loaded playlist shows on the slot's Status and Playlist Status devices and
// on "Any Player" and "Any Playlist"; pause, next and stop take effect and
// show; a remote player's state comes back after its server and then the
// host are killed and started again, and a command given while the server is
// down is performed once it is back.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/running_house.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kParty =
    "#EXTM3U\n#EXTINF:245,Abba - Dancing Queen\n/music/Abba/Gold/Abba - Dancing Queen.mp3\n"
    "#EXTINF:200,Abba - SOS\n/music/Abba/Gold/Abba - SOS.mp3\n"
    "#EXTINF:181,Queen - Bicycle Race\n/music/Queen/Jazz/Queen - Bicycle Race.mp3\n";
constexpr const char* kJazz =
    "#EXTM3U\n#EXTINF:100,Miles - So What\n/music/Miles/Kind of Blue/So What.mp3\n"
    "#EXTINF:200,Miles - Blue in Green\n/music/Miles/Kind of Blue/Blue in Green.mp3\n";

// The voice phrases of the fourteen commands, in their order.
constexpr const char* kPhrases =
    "wake up,next,go back,stop,play,pause,mute,louder,softer,speaker one,speaker two,custom,play list,what is playing";

// One player kind in one mode, in slot 0 of the house.
struct PlayerCase {
  const char* name;
  const char* kind;         // the count and slot settings' kind name
  const char* player_name;  // the slot's name, as buttons and DefaultPlayer name it
  const char* program;      // the slot's program: "winamp" (the stand-in), a path, or none
  bool remote;              // its program lies on MUSICPC
};

const PlayerCase kCases[] = {
    {"WinampLocal", "Winamp", "Winamp 1", "winamp", false},
    {"WinampRemote", "Winamp", "Winamp 1", "winamp", true},
    {"MediaPlayerLocal", "WMP", "WMP 1", "/opt/wmp/wmplayer", false},
    {"MediaPlayerRemote", "WMP", "WMP 1", "/opt/wmp/wmplayer", true},
};

class HousePlayers : public ::testing::TestWithParam<PlayerCase> {
 protected:
  void SetUp() override {
    const PlayerCase& c = GetParam();
    house_.Playlist("Party.m3u", kParty);
    house_.Playlist("Jazz.m3u", kJazz);
    house_.PlaylistDevice(41, "Party");
    house_.PlaylistDevice(42, "Jazz");
    const std::string kind = c.kind;
    std::string program = std::string(c.program) == "winamp" ? house_.WinampProgram().native() : c.program;
    if (c.remote) program = RunningHouse::OnRemoteComputer(program);
    house_.Setting("PlayerCount" + kind, "1");
    house_.Setting(kind + "1", "1");
    house_.Setting(kind + "1Exe", program);
    house_.Setting("DefaultPlayer", c.player_name);
    house_.Setting("VRButton", kPhrases);
    if (c.remote) house_.StartServer();
    house_.StartHost();
  }

  void Load() { house_.SetIO("Q41", 0); }  // the playlist device Party, on slot 0
  void Pause() { house_.SetIO("Q3", 1); }
  void Play() { house_.Button(std::string(GetParam().player_name) + " Play"); }
  void Next() { house_.Voice("next"); }  // no device command or button moves to the next track
  void Stop() { house_.SetIO("Q3", 0); }

  // The slot's devices and the composite ones show the status and the track.
  void ExpectShown(const std::string& status, const std::string& track, const std::string& when) {
    EXPECT_TRUE(house_.WaitForDevice("Q3", status)) << when << ": " << house_.DeviceString("Q3");
    EXPECT_EQ(house_.DeviceString("Q1"), status) << when;
    if (track.empty()) return;
    EXPECT_TRUE(house_.WaitForDevice("Q4", track)) << when << ": " << house_.DeviceString("Q4");
    EXPECT_EQ(house_.DeviceString("Q2"), track) << when;
  }

  RunningHouse house_{"house"};
};

TEST_P(HousePlayers, APlaylistPlaysAndTheTransportShowsOnTheDevices) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  // The playlist device names its player; a local slot's Playlist device
  // names the playlist it loaded.
  EXPECT_EQ(house_.DeviceString("Q41"), GetParam().player_name);
  if (!GetParam().remote) {
    EXPECT_TRUE(house_.WaitForDevice("Q30", "Party"));
  }
  Next();
  ExpectShown("playing", "Abba - SOS", "next");
  Pause();
  ExpectShown("paused", "Abba - SOS", "paused");
  Play();
  ExpectShown("playing", "Abba - SOS", "played");
  Stop();
  ExpectShown("stopped", "", "stopped");
}

INSTANTIATE_TEST_SUITE_P(Kinds, HousePlayers, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlayerCase>& info) { return info.param.name; });

// ---- Remote players: their server, then the host, killed and started again.

class RemoteHousePlayers : public HousePlayers {};

TEST_P(RemoteHousePlayers, TheStateComesBackAfterRestartsAndNoCommandIsLost) {
  house_.SetIO("Q41", 0);
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");

  // The server dies; a playlist chosen meanwhile plays once it is back.
  house_.KillServer();
  house_.SetIO("Q42", 0);
  house_.StartServer();
  ExpectShown("playing", "Miles - So What", "after the server's restart");

  // The host dies: the restarted one shows what the server plays, and is obeyed.
  house_.KillHost();
  house_.StartHost();
  ExpectShown("playing", "Miles - So What", "after the host's restart");
  house_.SetIO("Q3", 1);
  ExpectShown("paused", "Miles - So What", "paused after the host's restart");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RemoteHousePlayers,
                         ::testing::Values(kCases[1], kCases[3]),
                         [](const ::testing::TestParamInfo<PlayerCase>& info) { return info.param.name; });

// The server's shutdown ends the Winamp it started.
TEST(HouseServer, ItsShutdownLeavesNoWinampItStartedRunning) {
  RunningHouse house("house");
  house.Playlist("Party.m3u", kParty);
  house.PlaylistDevice(41, "Party");
  house.Setting("PlayerCountWinamp", "1");
  house.Setting("Winamp1", "1");
  house.Setting("Winamp1Exe", RunningHouse::OnRemoteComputer(house.WinampProgram()));
  house.StartServer();
  house.StartHost();
  house.SetIO("Q41", 0);
  ASSERT_TRUE(house.WaitForDevice("Q3", "playing"));
  ASSERT_EQ(house.WinampsRunning().size(), 1u);
  EXPECT_EQ(house.StopServer(), 0);
  EXPECT_TRUE(house.WinampsRunning().empty());
}

}  // namespace
}  // namespace kvo::test
