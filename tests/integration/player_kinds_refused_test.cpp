// Commands a player cannot carry out change nothing of what plays and say
// so once: to a player whose program died, and a load of a playlist whose
// file is gone, by device, button, voice and script, also where the
// playlists lie in a folder only the music computer sees.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "player_kinds_house.h"
#include "support/eventually.h"
#include "support/files.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

// The kinds whose program the house starts and can die: Winamp and the jukebox.
INSTANTIATE_TEST_SUITE_P(Kinds, GoneProgramHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.program == Program::kWinamp || c.program == Program::kJukebox;
                         })),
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
    Eventually([&] { return Occurrences(house_.HostLog(), missing) > 0; }, 10s, 100ms);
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

INSTANTIATE_TEST_SUITE_P(Kinds, UnseenFolderHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) { return c.remote; })),
                         CaseName);

}  // namespace
}  // namespace kvo::test
