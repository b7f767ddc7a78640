// Every command given to a house's player is done in its order: a load,
// next and pause given quickly on any kind, and a jukebox moved on while it
// does not play shows, on its track devices, the track it moved to, stopped
// or paused, and plays that one.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "player_kinds_house.h"
#include "support/eventually.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;

class JukeboxOrderHousePlayers : public HousePlayers {
 protected:
  // The slot is stopped and its track devices show `track` (with no cover:
  // it is known once the track plays); a local jukebox's track-field
  // devices (from z10 on: album, artist, title, ...) name its title.
  void ExpectStoppedAt(const std::string& track, const std::string& when) {
    const auto shows_track = [&](const std::string& shown) { return shown.ends_with(track); };
    EXPECT_TRUE(house_.WaitForDevice("Q4", shows_track, 10s)) << when << ": " << house_.DeviceString("Q4");
    EXPECT_PRED1(shows_track, house_.DeviceString("Q2")) << when;
    EXPECT_EQ(house_.DeviceString("Q3"), "stopped") << when;
    if (LocalJukebox()) {
      const std::string title = track.substr(track.find(" - ") + 3);
      EXPECT_TRUE(house_.WaitForDevice("z12", title, 10s)) << when << ": " << house_.DeviceString("z12");
    }
  }
};

// Moved on while stopped (next, then previous), the track devices show the
// track at the jukebox's pointer at once, and it plays that one; as they
// do while it plays or is paused.
TEST_P(JukeboxOrderHousePlayers, TheTrackDevicesFollowThePointerWhetherItPlaysPausesOrStops) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  Stop();
  ExpectShown("stopped", "", "stopped");
  Next();
  ExpectStoppedAt("Abba - SOS", "next while stopped");
  Play();
  ExpectShown("playing", "Abba - SOS", "played after next while stopped");
  Next();
  ExpectShown("playing", "Queen - Bicycle Race", "next while playing");
  Pause();
  house_.Voice("go back");
  ExpectShown("paused", "Abba - SOS", "previous while paused");
  Stop();
  house_.Voice("go back");
  ExpectStoppedAt("Abba - Dancing Queen", "previous while stopped");
  Play();
  ExpectShown("playing", "Abba - Dancing Queen", "played after previous while stopped");
}

INSTANTIATE_TEST_SUITE_P(Kinds, JukeboxOrderHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.program == Program::kJukebox;
                         })),
                         CaseName);

// Commands given quickly one after another, at once or 0.3 s apart, are each
// done in their order on every kind: a load, then next, then pause leave the
// player paused on the playlist's second track. A load replaced at once by
// another, while the slot's program starts, is not carried out: nothing of
// it shows, one program plays the slot, and the playlist device of the load
// that plays names the player.
class QuickSequenceHousePlayers : public HousePlayers {};

TEST_P(QuickSequenceHousePlayers, LoadNextAndPauseAreEachDoneInOrder) {
  const auto load_party = [&] { Load(); };
  const auto load_jazz = [&] { ByVoice() ? house_.Voice("put on Jazz") : house_.SetIO("Q42", 0); };
  struct Sequence {
    std::chrono::milliseconds apart;
    std::vector<std::function<void()>> loads;
    const char* second_track;
  };
  const Sequence sequences[] = {
      {0ms, {load_party, load_jazz}, "Miles - Blue in Green"},
      {0ms, {load_party}, "Abba - SOS"},
      {300ms, {load_jazz}, "Miles - Blue in Green"},
  };
  for (const Sequence& sequence : sequences) {
    const std::string when = std::to_string(sequence.loads.size()) + " loads, " +
                             std::to_string(sequence.apart.count()) + " ms apart";
    for (const auto& load : sequence.loads) load();
    std::this_thread::sleep_for(sequence.apart);  // how quickly the household presses
    Next();
    std::this_thread::sleep_for(sequence.apart);
    Pause();
    // The replaced playlist's tracks show at no time.
    const std::string first_of_replaced = sequence.loads.size() > 1 ? "Abba - " : "";
    std::string replaced_shown;
    Eventually(
        [&] {
          std::map<std::string, std::string> shown = house_.DeviceStrings();
          if (!first_of_replaced.empty() && shown["Q4"].find(first_of_replaced) != std::string::npos) {
            replaced_shown = shown["Q4"];
          }
          return shown["Q3"] == "paused" && ShowsTrack(shown["Q4"], sequence.second_track);
        },
        30s, 50ms);
    EXPECT_EQ(replaced_shown, "") << when;
    ExpectShown("paused", sequence.second_track, when);
    ExpectStaysShown("paused", sequence.second_track, when, 2s);
    if (LocalJukebox()) {
      EXPECT_EQ(house_.JukeboxesRunning().size(), 1u) << when;
    }
    // The device of what it plays names the player (voice names none).
    if (ByVoice()) continue;
    const bool jazz = std::string(sequence.second_track).starts_with("Miles");
    EXPECT_EQ(house_.DeviceString(jazz ? "Q42" : "Q41"), GetParam().player_name) << when;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, QuickSequenceHousePlayers, ::testing::ValuesIn(kCases), CaseName);

// A load replaced at once by another while the Winamp started for it has
// not shown its window yet (a computer just started) is taken back: that
// Winamp is ended before it plays anything, one line names the load, the
// newer list plays in the one Winamp started next, and the playlist device
// of that list names the player.
class ReplacedWhileStartingHousePlayers : public HousePlayers {
 protected:
  void MoreSettings() override { house_.SlowWinampStart(1s); }
};

TEST_P(ReplacedWhileStartingHousePlayers, TheReplacedListNeverPlays) {
  Load();
  house_.SetIO("Q42", 0);
  ExpectShown("playing", "Miles - So What", "Jazz given at once after Party");
  const std::string started = house_.SlowStartsRun(house_.WinampProgram());
  EXPECT_EQ(started.find("Party"), std::string::npos) << started;
  EXPECT_EQ(Occurrences(started, "Jazz"), 1u) << started;
  // One line, by the program that drives the Winamp (a server's lines reach the host's log too).
  EXPECT_EQ(Occurrences(house_.HostLog(), "LoadPlaylist Party.m3u was not carried out: a load given after it replaced it"),
            1u);
  EXPECT_TRUE(house_.WaitForDevice("Q42", GetParam().player_name)) << house_.DeviceString("Q42");
  EXPECT_EQ(house_.DeviceString("Q41"), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplacedWhileStartingHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.program == Program::kWinamp;
                         })),
                         CaseName);

}  // namespace
}  // namespace kvo::test
