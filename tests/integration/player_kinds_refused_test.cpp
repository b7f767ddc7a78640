// Commands a player cannot carry out change nothing of what plays and say
// so once: to a player whose program died, and a load of a playlist whose
// file is gone, by device, button, voice and script, also where the
// playlists lie in a folder only the music computer sees.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>
#include <map>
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

// The roads by which a house loads a playlist, Jazz here.
struct Road {
  const char* name;
  void (*give)(RunningHouse& house, const PlayerCase& c);
};
const std::vector<Road> kRoads = {
    {"device", [](RunningHouse& house, const PlayerCase&) { house.SetIO("Q42", 0); }},
    {"button", [](RunningHouse& house, const PlayerCase& c) { house.Button(std::string("Jazz@") + c.player_name); }},
    {"voice", [](RunningHouse& house, const PlayerCase&) { house.Voice("put on Jazz"); }},
    {"script", [](RunningHouse& house, const PlayerCase&) { house.Voice("custom"); }},  // its LoadPlaylist
};

// Every way a playlist file can fail a load.
enum class Reason {
  kMissing,
  kEmpty,
  kHeaderOnly,
  kUnreadable,  // a read error: a folder in the file's place
  kNoAlbum,     // a jukebox playlist naming no album of its library
  kNoTrack,     // every track it names is missing (its music disk not mounted)
};
const std::vector<Reason> kReasons = {Reason::kMissing, Reason::kEmpty, Reason::kHeaderOnly, Reason::kUnreadable,
                                      Reason::kNoAlbum, Reason::kNoTrack};

const char* ReasonName(Reason reason) {
  switch (reason) {
    case Reason::kMissing: return "missing";
    case Reason::kEmpty: return "empty";
    case Reason::kHeaderOnly: return "header only";
    case Reason::kUnreadable: return "unreadable";
    case Reason::kNoAlbum: return "no album of the library";
    case Reason::kNoTrack: return "every track missing";
  }
  return "";
}

// What the log line says after the file's name.
const char* Says(Reason reason) {
  switch (reason) {
    case Reason::kMissing: return " is missing";
    case Reason::kUnreadable: return " cannot be read";
    default: return " holds nothing to play";
  }
}

// A jukebox's items are albums of its library; the tracks of a custom
// player are its script's to judge.
bool Applies(Reason reason, const PlayerCase& c) {
  switch (reason) {
    case Reason::kNoAlbum: return c.program == Program::kJukebox;
    case Reason::kNoTrack: return c.program == Program::kWinamp || c.program == Program::kMediaPlayer;
    default: return true;
  }
}

// Makes the playlist file `file` fail a load for `reason`.
void MakeUnloadable(Reason reason, const fs::path& file) {
  fs::remove_all(file);
  const bool jukebox = file.extension() == ".pla";
  switch (reason) {
    case Reason::kMissing: break;
    case Reason::kEmpty: WriteFile(file, ""); break;
    case Reason::kHeaderOnly: WriteFile(file, jukebox ? "CDJ Playlist V1.1\r\n" : "#EXTM3U\n"); break;
    case Reason::kUnreadable: fs::create_directory(file); break;
    case Reason::kNoAlbum: WriteFile(file, "CDJ Playlist V1.1\r\nNONE0001 0\r\nNONE0002 1\r\n"); break;
    case Reason::kNoTrack:
      WriteFile(file,
                "#EXTM3U\n#EXTINF:100,Miles - So What\n/unmounted/Miles/So What.mp3\n"
                "#EXTINF:200,Miles - Blue in Green\n/unmounted/Miles/Blue in Green.mp3\n");
      break;
  }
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

  // Party plays; Jazz's file fails a load for each reason in turn, and Jazz
  // is asked for on each of `roads`: each time exactly one host log line
  // names the file and why, Party plays on and the devices show what they
  // showed. Jazz plays once its file is whole again.
  void ExpectEveryUnloadableJazzRefused(const std::vector<Road>& roads) {
    const PlayerCase& c = GetParam();
    Load();
    ExpectShown("playing", "Abba - Dancing Queen", "loaded");
    const bool names_playlist = c.program == Program::kWinamp || c.program == Program::kMediaPlayer;
    if (names_playlist) {
      ASSERT_TRUE(house_.WaitForDevice("Q30", "Party")) << house_.DeviceString("Q30");
    }
    const std::string q41 = house_.DeviceString("Q41");
    const std::string jazz = ReadFile(JazzFile());
    std::map<std::string, std::size_t> lines;  // each line's text: how often it is to be logged
    for (const Reason reason : kReasons) {
      if (!Applies(reason, c)) continue;
      MakeUnloadable(reason, JazzFile());
      const std::string line = "/Jazz" + PlaylistType() + Says(reason);
      for (const Road& road : roads) {
        const std::string where = std::string(ReasonName(reason)) + " by " + road.name;
        road.give(house_, c);
        const std::size_t expected = ++lines[line];
        EXPECT_TRUE(Eventually([&] { return Occurrences(house_.HostLog(), line) >= expected; }, 10s, 50ms))
            << where << ": no line \"" << line << "\"";
        EXPECT_EQ(house_.DeviceString("Q3"), "playing") << where;
        EXPECT_PRED1([&](const std::string& shown) { return ShowsTrack(shown, "Abba - Dancing Queen"); },
                     house_.DeviceString("Q4"))
            << where;
        EXPECT_EQ(house_.DeviceString("Q41"), q41) << where;
        EXPECT_EQ(house_.DeviceString("Q42"), "") << where;
        if (names_playlist) {
          EXPECT_EQ(house_.DeviceString("Q30"), "Party") << where;
        }
      }
    }
    ExpectStaysShown("playing", "Abba - Dancing Queen", "after every refused load", 2s);
    const std::string log = house_.HostLog();
    for (const auto& [line, times] : lines) EXPECT_EQ(Occurrences(log, line), times) << line;
    EXPECT_EQ(Occurrences(log, "Jazz" + PlaylistType()), Occurrences(log, "/Jazz" + PlaylistType() + " ")) << "no other line names Jazz";

    fs::remove_all(JazzFile());
    WriteFile(JazzFile(), jazz);
    LoadJazz();
    ExpectShown("playing", "Miles - So What", "Jazz loaded once its file is whole");
  }
};

TEST_P(MissingPlaylistHousePlayers, EveryReasonOnEveryRoadIsRefusedOnce) { ExpectEveryUnloadableJazzRefused(kRoads); }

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

// The music computer's server reads the file and refuses it; the host says
// so once.
TEST_P(UnseenFolderHousePlayers, EveryReasonOnEveryRoadIsRefusedOnce) { ExpectEveryUnloadableJazzRefused(kRoads); }

TEST_P(UnseenFolderHousePlayers, ByDevice) {
  ExpectJazzRefused([&] { house_.SetIO("Q42", 0); });
}

TEST_P(UnseenFolderHousePlayers, ByButton) {
  ExpectJazzRefused([&] { house_.Button(std::string("Jazz@") + GetParam().player_name); });
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnseenFolderHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) { return c.remote; })),
                         CaseName);

// A remote jukebox whose house names no jukebox playlist folder (the jukebox
// keeps its own): its server reads the file in the jukebox's own folder, in
// any letter case, and refuses what cannot be loaded.
class OwnPlaylistsJukeboxHousePlayers : public MissingPlaylistHousePlayers {
 protected:
  void MoreSettings() override {
    MissingPlaylistHousePlayers::MoreSettings();
    house_.Setting("PlayListPath", "");
  }
};

TEST_P(OwnPlaylistsJukeboxHousePlayers, EveryReasonOnEveryRoadIsRefusedOnce) {
  ExpectEveryUnloadableJazzRefused(kRoads);
}

TEST_P(OwnPlaylistsJukeboxHousePlayers, ANameInAnotherLetterCaseFindsItsFile) {
  LoadJazz();
  ExpectShown("playing", "Miles - So What", "Jazz loaded");
  house_.Voice("put on party");
  ExpectShown("playing", "Abba - Dancing Queen", "party asked for");
  EXPECT_EQ(house_.HostLog().find("nothing was loaded"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OwnPlaylistsJukeboxHousePlayers,
                         ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.program == Program::kJukebox && c.remote;
                         })),
                         CaseName);

// ---- A player program whose path names no file.

class MissingProgramHousePlayers : public MissingPlaylistHousePlayers {
 protected:
  void MoreSettings() override {
    MissingPlaylistHousePlayers::MoreSettings();
    const fs::path missing = MissingProgram();
    house_.Setting(GetParam().slot_key + std::string("Exe"),
                   GetParam().remote ? RunningHouse::OnRemoteComputer(missing) : missing.native());
  }
  fs::path MissingProgram() const { return house_.Home() / "nowhere" / "player.exe"; }
};

// The slot holds nothing loaded and its devices say so; each load, by every
// road, and each later command is refused with one line naming the program.
TEST_P(MissingProgramHousePlayers, TheSlotHoldsNothingAndRefusesEveryCommandAloud) {
  const PlayerCase& c = GetParam();
  const std::string name = c.player_name;
  const std::string program = MissingProgram().native();
  std::size_t loads = 0;
  for (const Road& road : kRoads) {
    road.give(house_, c);
    ++loads;
    const std::string line = "does not exist";  // "LoadPlaylist refused: ..." here, "cannot load ..." by its server
    EXPECT_TRUE(Eventually([&] { return Occurrences(house_.HostLog(), line) >= loads; }, 10s, 50ms)) << road.name;
  }
  house_.SetIO("Q41", 0);
  ++loads;
  EXPECT_TRUE(Eventually([&] { return Occurrences(house_.HostLog(), "does not exist") >= loads; }, 10s, 50ms));
  EXPECT_TRUE(house_.WaitForDevice("Q3", "unloaded", 10s)) << house_.DeviceString("Q3");
  Pause();
  const std::string refused = name + ": PausePlayer refused: its program " + program + " does not exist";
  EXPECT_TRUE(Eventually([&] { return Occurrences(house_.HostLog(), refused) == 1; }, 10s, 50ms));
  EXPECT_TRUE(Throughout(
      [&] {
        const auto shown = house_.DeviceStrings();
        return shown.at("Q3") == "unloaded" && shown.at("Q4").empty() && shown.at("Q41").empty() &&
               shown.at("Q42").empty() && (!shown.contains("Q30") || shown.at("Q30").empty());
      },
      2s, 200ms))
      << house_.DeviceString("Q3") << ", " << house_.DeviceString("Q4") << ", " << house_.DeviceString("Q41");
  const std::string log = house_.HostLog();
  EXPECT_EQ(Occurrences(log, "does not exist"), loads + 1) << "one line each";
  EXPECT_EQ(Occurrences(log, "cannot start"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MissingProgramHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.program == Program::kWinamp || c.program == Program::kJukebox;
                         })),
                         CaseName);

}  // namespace
}  // namespace kvo::test
