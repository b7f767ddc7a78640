#pragma once

// Each player kind run as a house runs it with no browser open: kvohost (and
// kvoMusicServer for a player on another computer) as real programs, driven
// only through the host's device commands, buttons and voice phrases. The
// fixture `HousePlayers` starts such a house with one player kind in slot 0,
// from a row of the table of kinds; the tests of each concern (the
// transport, restarts, refused commands, what holds the house up) pick their
// rows from that table by its columns.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/running_house.h"

namespace kvo::test {

// The two playlists, as .m3u files and as the jukebox's .pla files over the
// same tracks.
inline constexpr const char* kParty =
    "#EXTM3U\n#EXTINF:245,Abba - Dancing Queen\n/music/Abba/Gold/Abba - Dancing Queen.mp3\n"
    "#EXTINF:200,Abba - SOS\n/music/Abba/Gold/Abba - SOS.mp3\n"
    "#EXTINF:181,Queen - Bicycle Race\n/music/Queen/Jazz/Queen - Bicycle Race.mp3\n";
inline constexpr const char* kJazz =
    "#EXTM3U\n#EXTINF:100,Miles - So What\n/music/Miles/Kind of Blue/So What.mp3\n"
    "#EXTINF:200,Miles - Blue in Green\n/music/Miles/Kind of Blue/Blue in Green.mp3\n";
inline constexpr const char* kPartyPla = "CDJ Playlist V1.1\r\nGOLD0001 0\r\nGOLD0001 1\r\nJAZZ0001 0\r\n";
inline constexpr const char* kJazzPla = "CDJ Playlist V1.1\r\nBLUE0001 0\r\nBLUE0001 1\r\n";

// The user script of a house whose custom player the script plays: it keeps
// the playlist, the track and the status, and shows them on the slot's
// devices and the "Any" devices, as the plug-in does for the players it
// drives itself.
extern const char* const kPlayerScript;

// The playlists offered to browsers and to voice commands: rows of the
// library database the plug-in uses (made when it is not there yet), before
// its first start, for the playlists of `type` ("m3u" or "pla") in `folder`.
void OfferPlaylists(const std::filesystem::path& database, const std::filesystem::path& folder,
                    const std::string& type = "m3u");

// The plug-in's own library database in the host folder `home`.
std::filesystem::path PluginDatabase(const std::filesystem::path& home);

// The jukebox's library and options in a host folder `home` (of the host's
// computer or of MUSICPC): the albums of the two playlists in a library
// database, the playlists as .pla files, and the registry file that points
// the jukebox program at both; `slinke_server` says the Slink-e server is set
// up there, as kvoMusicServer needs to drive a jukebox.
void InstallJukeboxLibrary(const std::filesystem::path& home, bool slinke_server);

// How often the host log holds `text`.
std::size_t Occurrences(const std::string& log, const std::string& text);

// Waits up to 10 s for the host log to hold `text`.
bool HostLogHolds(const RunningHouse& house, const std::string& text);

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
  kMusicComputer,    // its server and its players' programs die; the server starts again
  kHost,             // kvohost dies and starts again
  kHostThenServer,   // the music computer goes down; the host restarts while it is down, then it comes back
  kServerThenHost,   // both go down; the music computer comes back first, then the host
  kHostStopped,      // kvohost is sent SIGTERM (its shutdown runs) and started again
  kHostInterrupted,  // kvohost is stopped with Ctrl-C (its shutdown ends the programs it started) and started again
  kHostAndProgram,   // kvohost and the slot's program die at once (a power cut on the computer that plays)
};

// One player kind in one mode, in slot 0 of the house (and, in the restart
// table, the order its parts restart in).
struct PlayerCase {
  std::string name;
  const char* kind;         // the count setting's kind name ("PlayerCount" + kind)
  const char* slot_key;     // the slot's settings key (its enabled flag; + "Exe": its program)
  const char* player_name;  // the slot's name, as buttons and DefaultPlayer name it
  Program program;
  bool remote;  // its program lies on MUSICPC
  Restart restart = Restart::kNone;

  friend void PrintTo(const PlayerCase& c, std::ostream* out) { *out << c.name; }
};

// Every kind the house plays, local and on MUSICPC.
extern const std::vector<PlayerCase> kCases;

// The rows of kCases that `pick` takes, in the table's order.
std::vector<PlayerCase> CasesWhere(const std::function<bool(const PlayerCase&)>& pick);

std::string CaseName(const ::testing::TestParamInfo<PlayerCase>& info);

// The house of one row of the table, started with its kind in slot 0 and
// the two playlists on playlist devices Q41 (Party) and Q42 (Jazz).
class HousePlayers : public ::testing::TestWithParam<PlayerCase> {
 protected:
  void SetUp() override;

  // The slot of the case in `house`, named by its buttons and voice.
  void ConfigureSlot(RunningHouse& house) const;

  // What a fixture of its own adds to the house before it starts.
  virtual void MoreSettings() {}

  // A failing case shows what the programs logged.
  void TearDown() override;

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
  bool ShowsTrack(const std::string& shown, const std::string& track) const;

  void ExpectShown(const std::string& status, const std::string& track, const std::string& when);

  // Quick presses of Volume Down each count: two given at once move the
  // slot's Volume device twice as far as one. (A custom player's volume is
  // the script's own.)
  void ExpectEachVolumePressCounts();

  // Party loaded, moved on to its second track and paused there.
  void PauseOnTheSecondTrack();

  // The slot shows the status and the track (any track when empty) at once
  // and on, without a break, for `period` (while what restarted links up and
  // its player comes back).
  void ExpectStaysShown(const std::string& status, const std::string& track, const std::string& when,
                        std::chrono::milliseconds period = std::chrono::seconds(6));

  RunningHouse house_{"house"};
  std::string program_;  // the slot's program path
};

}  // namespace kvo::test
