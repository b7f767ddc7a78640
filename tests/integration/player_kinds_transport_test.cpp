// Each player kind played as a house plays it, with no browser open: a
// loaded playlist shows on the slot's Status and Playlist Status devices and
// on "Any Player" and "Any Playlist" (and, for a local jukebox, on its role
// devices), and a Winamp's or media player's Playlist device names it; pause,
// next and stop take effect and show. A jukebox program killed shows as
// gone, and one moved on while paused shows its new track at once.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "player_kinds_house.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;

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

INSTANTIATE_TEST_SUITE_P(Kinds, JukeboxHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.program == Program::kJukebox;
                         })),
                         CaseName);

}  // namespace
}  // namespace kvo::test
