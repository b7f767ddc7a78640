// The house's own work at a household's sizes: every kind is given
// playlists of 20,000 and 100,000 entries, their tracks present or missing,
// by each road (device, button, voice, script), and a slot kept on the
// largest comes back at the next start; at once after a load, while its
// list is read, the slot is given one more command (next, pause, stop,
// unload, another long load, a short load). Meanwhile the house answers (its
// device list within 200 ms, asked again and again), each load is done or
// refused with one line at the most, and the command after it is done once,
// after it: the slot ends where that command puts it. (Playlists of a few
// entries run on every kind and road in the other tables.)

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/db/db.h"
#include "player_kinds_house.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/temp_folder.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The device list, asked over and over on its own connections while the
// house works: the longest any answer took.
class DeviceListProbe {
 public:
  explicit DeviceListProbe(unsigned short port) : port_(port), thread_([this] { Ask(); }) {}
  ~DeviceListProbe() { Stop(); }
  DeviceListProbe(const DeviceListProbe&) = delete;
  DeviceListProbe& operator=(const DeviceListProbe&) = delete;

  // Stops asking; the longest answer and how many were asked.
  std::chrono::steady_clock::duration Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return longest_;
  }
  int Asked() const { return asked_; }
  int Unanswered() const { return unanswered_; }

 private:
  void Ask() {
    while (!stop_) {
      const auto start = std::chrono::steady_clock::now();
      const HttpReply reply = HttpGet(port_, "/hs/devices.json");
      const auto took = std::chrono::steady_clock::now() - start;
      longest_ = std::max(longest_, took);
      ++asked_;
      if (reply.status != 200) ++unanswered_;
      std::this_thread::sleep_for(100ms);
    }
  }

  unsigned short port_;
  std::atomic<bool> stop_{false};
  std::chrono::steady_clock::duration longest_{};  // the probe's thread, read once it has ended
  int asked_ = 0;
  int unanswered_ = 0;
  std::thread thread_;
};

enum class Tracks : std::uint8_t {
  kPresent,  // the library's: its folders are there (and its albums, for a jukebox)
  kMissing,  // a disk not mounted (albums not in the jukebox's library)
};

// The ways a house loads a playlist, and the come-back at start.
enum class Road : std::uint8_t {
  kDevice,
  kButton,
  kVoice,
  kScript,
  kComeback
};

const char* RoadName(Road road) {
  switch (road) {
    case Road::kDevice: return "device";
    case Road::kButton: return "button";
    case Road::kVoice: return "voice";
    case Road::kScript: return "script";
    case Road::kComeback: return "come-back";
  }
  return "";
}

// What the slot is given at once after a load, while its list is read.
enum class Then : std::uint8_t {
  kNothing,
  kNext,
  kPause,
  kStop,
  kUnload,
  kLongLoad,   // the other long playlist
  kShortLoad,  // Party
};

const char* ThenName(Then then) {
  switch (then) {
    case Then::kNothing: return "nothing";
    case Then::kNext: return "next";
    case Then::kPause: return "pause";
    case Then::kStop: return "stop";
    case Then::kUnload: return "unload";
    case Then::kLongLoad: return "a second long load";
    case Then::kShortLoad: return "a short load";
  }
  return "";
}

// One load of a kind's table: the road, the playlist's entries and tracks,
// and what follows it at once.
struct LoadRow {
  Road road;
  int entries;
  Tracks tracks;
  Then then = Then::kNothing;
};

// The playlists by name: a device each, offered to voice. Their first
// entries differ, so that each load shows.
struct Named {
  const char* name;
  int unit;
  int first;  // the number of its first entry
};
constexpr Named kLarge{"Large", 43, 0};  // 20,000 entries
constexpr Named kHuge{"Huge", 44, 1};    // 100,000 entries

const Named& NamedFor(int entries) { return entries > 20000 ? kHuge : kLarge; }
const Named& OtherThan(const Named& named) { return named.unit == kHuge.unit ? kLarge : kHuge; }

// The media player in a browser (no program path), whose page is not open:
// nothing reports what it plays, and its playlist devices say what it was
// given once its list is read.
constexpr const char* kBrowserCase = "MediaPlayerBrowser";

// Each kind's loads, in order: every road and both sizes and both kinds of
// tracks across the table, each command that may follow a load on some
// kind's row (each kind has at least two: the full product would take the
// table an hour), and the come-back of a slot kept on the largest where the
// house reads it again at its start (a local slot). Two loads in a row that
// play load the other playlist.
std::vector<LoadRow> RowsOf(const PlayerCase& c) {
  using enum Road;
  using enum Tracks;
  using enum Then;
  if (c.name == kBrowserCase) return {{kDevice, 100000, kMissing, kShortLoad}, {kVoice, 20000, kPresent, kLongLoad}};
  switch (c.program) {
    case Program::kScript: return {{kVoice, 20000, kPresent, kNext}, {kVoice, 100000, kMissing, kStop}};
    case Program::kJukebox:
      if (c.remote) return {{kButton, 20000, kMissing, kPause}, {kDevice, 100000, kPresent, kStop}};
      return {{kDevice, 20000, kPresent, kPause}, {kVoice, 100000, kMissing}, {kScript, 100000, kPresent, kShortLoad}};
    case Program::kWinamp:
      if (c.remote) return {{kButton, 20000, kMissing, kPause}, {kDevice, 100000, kPresent, kUnload}};
      return {{kDevice, 20000, kMissing, kShortLoad}, {kVoice, 100000, kPresent}, {kComeback, 100000, kPresent}};
    case Program::kMediaPlayer:
      if (c.remote) return {{kVoice, 20000, kMissing, kStop}, {kDevice, 100000, kPresent, kUnload}};
      return {{kButton, 20000, kMissing, kLongLoad}, {kScript, 100000, kPresent}, {kComeback, 100000, kPresent}};
  }
  return {};
}

// The kinds of the table: every kind of the house's, and the media player
// in the browser with no page open (the demo house's own player).
std::vector<PlayerCase> SizesCases() {
  std::vector<PlayerCase> cases = kCases;
  PlayerCase browser = *std::find_if(cases.begin(), cases.end(), [](const PlayerCase& c) {
    return c.program == Program::kMediaPlayer && !c.remote;
  });
  browser.name = kBrowserCase;
  cases.push_back(browser);
  return cases;
}

class SizesHousePlayers : public HousePlayers {
 protected:
  bool Jukebox() const { return GetParam().program == Program::kJukebox; }
  std::string Type() const { return Jukebox() ? ".pla" : ".m3u"; }
  fs::path Folder() const {
    return Jukebox() ? (GetParam().remote ? house_.ServerHome() : house_.Home()) / "jukebox" / "pla"
                     : house_.Playlists();
  }
  bool Browser() const { return GetParam().name == kBrowserCase; }
  // The library's music folder, one for the test program: the playlists
  // name it, and are made once.
  static const fs::path& Music() {
    static const TempFolder music("sizes-music");
    return music.Path();
  }

  void MoreSettings() override {
    if (Browser()) house_.Setting(std::string(GetParam().slot_key) + "Exe", "");
    for (const Named& named : {kLarge, kHuge}) house_.PlaylistDevice(named.unit, named.name);
    // Voice finds them in the library the house offers its playlists from.
    const fs::path database =
        Jukebox() && !GetParam().remote ? house_.Home() / "jukebox" / "library.mdb" : PluginDatabase(house_.Home());
    if (!fs::exists(database)) OfferPlaylists(database, Folder(), Type().substr(1));
    db::Database db = db::Database::Open(database);
    for (const Named& named : {kLarge, kHuge}) {
      db.ExecuteCommand("INSERT INTO Playlists (FilePath, Filename, Type, Browser, Device) VALUES (?, ?, ?, 1, 0)",
                        (Folder() / (std::string(named.name) + Type())).native(), named.name, Type().substr(1));
    }
    // The script's road: its "custom" hook loads Huge through the plug-in.
    if (GetParam().program != Program::kScript) {
      WriteFile(house_.Home() / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt",
                "function custom1(slot)\n  cv.SetMethod(0, \"LoadPlaylist\", \"Huge" + Type() +
                    "\")\n  cv.SetMethod(0, \"PlayPlaylist\")\nend\n"
                    // The script's road to an unload, which no device or button gives.
                    "function SetSpeaker1(slot)\n  cv.SetMethod(0, \"UnloadPlayer\")\nend\n"
                    "function PlayPlaylist(slot) return true end\n"
                    "function NextTrack(slot) return true end\n"
                    "function LoadPlaylist(p) return true end\n");
      house_.Setting("ScriptEnable", "1");
    }
    // The library's first tracks are there; the rest need not be.
    for (int i = 0; i < 3; ++i) {
      if (!fs::exists(Music() / TrackPath(i))) WriteFile(Music() / TrackPath(i), "sound");
    }
  }

  // The path of entry `i` under the music folder.
  static fs::path TrackPath(int i) {
    const std::string artist = "Artist " + std::to_string(i % 997);
    return fs::path(artist) / ("Album " + std::to_string(i % 4999)) / (artist + " - Title " + std::to_string(i) + ".mp3");
  }

  // The playlist file of `row`, written in place of the one before; its
  // text is made once for the test program.
  void WritePlaylist(const LoadRow& row) const { WritePlaylist(NamedFor(row.entries), row.entries, row.tracks); }
  void WritePlaylist(const Named& named, int entries, Tracks tracks) const {
    static std::map<std::tuple<bool, int, int, Tracks>, std::string> made;
    std::string& text = made[{Jukebox(), named.first, entries, tracks}];
    if (text.empty()) {
      text.reserve(static_cast<std::size_t>(entries) * 110);
      if (Jukebox()) {
        // The jukebox's library albums, or albums no library holds.
        static constexpr const char* kAlbums[] = {"JAZZ0001", "BLUE0001", "GOLD0001"};
        text = "CDJ Playlist V1.1\r\n";
        for (int i = named.first; i < named.first + entries; ++i) {
          text += tracks == Tracks::kPresent ? kAlbums[i % 3] : "NONE" + std::to_string(1000 + i % 9000);
          text += " 0\r\n";
        }
      } else {
        const fs::path root = tracks == Tracks::kPresent ? Music() : fs::path("/unmounted/music");
        text = "#EXTM3U\n";
        for (int i = named.first; i < named.first + entries; ++i) {
          const std::string name = "Artist " + std::to_string(i % 997) + " - Title " + std::to_string(i);
          text += "#EXTINF:200," + name + "\n" + (root / TrackPath(i)).native() + "\n";
        }
      }
    }
    WriteFile(Folder() / (std::string(named.name) + Type()), text);
  }

  void Give(const LoadRow& row) {
    const Named& named = NamedFor(row.entries);
    switch (row.road) {
      case Road::kDevice: house_.SetIO("Q" + std::to_string(named.unit), 0); break;
      case Road::kButton: house_.Button(std::string(named.name) + "@" + GetParam().player_name); break;
      case Road::kVoice: house_.Voice(std::string("put on ") + named.name); break;
      case Road::kScript: house_.Voice("custom"); break;
      case Road::kComeback:
        house_.KillHost();
        house_.StartHost();
        break;
    }
  }

  // What the slot shows once the playlist is loaded: its first track (a
  // jukebox's first album's: Queen's for Large, Miles's for Huge).
  std::string FirstTrack(const Named& named) const {
    if (Jukebox()) return named.first == 0 ? "Queen - Bicycle Race" : "Miles - So What";
    return "Artist " + std::to_string(named.first) + " - Title " + std::to_string(named.first);
  }

  // How many lines of the host log name the playlist or one of its entries.
  std::size_t LinesOf(const Named& named) const {
    std::size_t lines = 0;
    for (const std::string& line : SplitLines(house_.HostLog())) {
      if (line.find(named.name) != std::string::npos || line.find(" - Title ") != std::string::npos ||
          line.find("/unmounted/") != std::string::npos || line.find("NONE") != std::string::npos) {
        ++lines;
      }
    }
    return lines;
  }

  // Gives what follows a load at once, by the kind's own road.
  void GiveThen(Then then, const Named& loaded) {
    switch (then) {
      case Then::kNothing: break;
      case Then::kNext: Next(); break;
      case Then::kPause: Pause(); break;
      case Then::kStop: Stop(); break;
      case Then::kUnload: house_.Voice("speaker one"); break;  // the script unloads the player
      case Then::kLongLoad: house_.SetIO("Q" + std::to_string(OtherThan(loaded).unit), 0); break;
      case Then::kShortLoad: Load(); break;
    }
  }

  // The slot's devices show `status` and the track (any track when empty),
  // and go on showing it for a while: a command overtaken by the load it
  // followed would leave the load's own state.
  void ExpectEndsShowing(const std::string& status, const std::string& track, const std::string& when) {
    if (Browser()) return;
    const auto shows = [&] {
      return house_.DeviceString("Q3") == status && (track.empty() || ShowsTrack(house_.DeviceString("Q4"), track));
    };
    EXPECT_TRUE(Eventually(shows, 60s, 100ms))
        << when << ": shows " << house_.DeviceString("Q3") << ", " << house_.DeviceString("Q4");
    EXPECT_TRUE(Throughout(shows, 1s, 200ms))
        << when << ": then shows " << house_.DeviceString("Q3") << ", " << house_.DeviceString("Q4");
  }

  // A browser's player names the playlist it was given on that playlist's
  // device once its list is read.
  void ExpectNamedOn(const Named& named, const std::string& when) {
    EXPECT_TRUE(house_.WaitForDevice("Q" + std::to_string(named.unit), GetParam().player_name, 60s))
        << when << ": " << house_.DeviceString("Q" + std::to_string(named.unit));
  }
};

const Named kParty{"Party", 41, 0};

// Each row: the house answers throughout, the load is done (its first
// track plays) or refused (no track of it there, or a jukebox's albums no
// library holds: what played plays on) with one line at the most, nothing is written per entry, and
// the command given at once after it is done after it.
TEST_P(SizesHousePlayers, LargePlaylistsLoadWhileTheHouseAnswers) {
  Load();
  std::string playing = "Abba - Dancing Queen";
  std::string status = "playing";  // what the slot was left in
  if (Browser()) {
    ExpectNamedOn(kParty, "Party loaded");
  } else {
    ExpectShown("playing", playing, "Party loaded");
  }
  for (const LoadRow& row : RowsOf(GetParam())) {
    const Named& named = NamedFor(row.entries);
    const std::string where = std::string(RoadName(row.road)) + ", " + std::to_string(row.entries) + " entries, " +
                              (row.tracks == Tracks::kPresent ? "present" : "missing") + ", then " +
                              ThenName(row.then);
    SCOPED_TRACE(where);
    if (row.road != Road::kComeback) WritePlaylist(row);
    if (row.then == Then::kLongLoad) {
      const Named& other = OtherThan(named);
      WritePlaylist(other, other.unit == kHuge.unit ? 100000 : 20000, Tracks::kPresent);
    }
    const std::size_t lines_before = LinesOf(named);
    // A list none of whose tracks (a jukebox's albums) is there is refused;
    // a custom player's tracks are its script's.
    const bool refused = row.tracks == Tracks::kMissing && GetParam().program != Program::kScript;
    std::optional<DeviceListProbe> probe;
    if (row.road != Road::kComeback) probe.emplace(house_.HostPort());
    const auto start = std::chrono::steady_clock::now();
    Give(row);
    GiveThen(row.then, named);
    if (!refused) {
      playing = FirstTrack(named);
      status = "playing";
    }
    if (row.road == Road::kComeback) {
      // From the new host's start: one line says the slot is back.
      probe.emplace(house_.HostPort());
      const std::string back = std::string(GetParam().player_name) + ": back at item 1 of " + named.name;
      EXPECT_TRUE(Eventually([&] { return LinesOf(named) > lines_before; }, 60s, 100ms));
      EXPECT_NE(house_.HostLog().find(back), std::string::npos) << "no line \"" << back << "\"";
      EXPECT_TRUE(house_.WaitForDevice("Q3", "playing", 10s)) << house_.DeviceString("Q3");
    } else if (refused) {
      EXPECT_TRUE(Eventually([&] { return LinesOf(named) > lines_before; }, 30s, 100ms)) << "no line says why";
    }
    switch (row.then) {
      case Then::kNothing:
        if (row.road == Road::kComeback) break;
        if (Browser()) {
          ExpectNamedOn(named, where);
        } else {
          // A refused load leaves the slot as it was.
          ExpectEndsShowing(status, playing, where);
        }
        break;
      case Then::kNext:
        if (!refused) playing = "Artist " + std::to_string((named.first + 1) % 997) + " - Title " + std::to_string(named.first + 1);
        ExpectEndsShowing(status = "playing", playing, where);
        break;
      case Then::kPause: ExpectEndsShowing(status = "paused", playing, where); break;
      case Then::kStop: ExpectEndsShowing(status = "stopped", "", where); break;
      case Then::kUnload: ExpectEndsShowing(status = "unloaded", "", where); break;
      case Then::kLongLoad:
        playing = FirstTrack(OtherThan(named));
        status = "playing";
        if (Browser()) {
          ExpectNamedOn(OtherThan(named), where);
        } else {
          ExpectEndsShowing("playing", playing, where);
        }
        break;
      case Then::kShortLoad:
        playing = "Abba - Dancing Queen";
        status = "playing";
        if (Browser()) {
          ExpectNamedOn(kParty, where);
        } else {
          ExpectEndsShowing("playing", playing, where);
        }
        break;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const auto longest = probe->Stop();
    // A custom player's load is its script's LoadPlaylist hook, which reads
    // the list itself while the house waits for the hook (the house waits
    // for every hook on its one thread, within the hook's bounds).
    EXPECT_LT(longest, GetParam().program == Program::kScript ? 1000ms : 200ms) << "the device list waited";
    EXPECT_GE(probe->Asked(), 1);
    EXPECT_EQ(probe->Unanswered(), 0);
    EXPECT_LE(LinesOf(named), lines_before + 2) << "lines of the load";
    std::cout << "[ sizes ] " << GetParam().name << " " << where << ": done in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, longest device list "
              << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms\n";
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SizesHousePlayers, ::testing::ValuesIn(SizesCases()), CaseName);

}  // namespace
}  // namespace kvo::test
