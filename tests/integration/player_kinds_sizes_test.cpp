// The house's own work at a household's sizes: every kind is given
// playlists of 20,000 and 100,000 entries, their tracks present or missing,
// by each road (device, button, voice, script), and a slot kept on the
// largest comes back at the next start; meanwhile the house answers (its
// device list within a second, asked again and again), and each load is done
// or refused with one line at the most. (Playlists of a few entries run on
// every kind and road in the other tables.)

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/db.h"
#include "player_kinds_house.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/http_get.h"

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

// One load of a kind's table: the road, the playlist's entries and tracks.
struct LoadRow {
  Road road;
  int entries;
  Tracks tracks;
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

// Each kind's loads, in order: every road and both sizes and both kinds of
// tracks across the table, and the come-back of a slot kept on the largest
// where the house reads it again at its start (a local slot). Two loads in
// a row that play load the other playlist.
std::vector<LoadRow> RowsOf(const PlayerCase& c) {
  using enum Road;
  using enum Tracks;
  switch (c.program) {
    case Program::kScript: return {{kVoice, 20000, kPresent}, {kVoice, 100000, kMissing}};
    case Program::kJukebox:
      if (c.remote) return {{kButton, 20000, kMissing}, {kDevice, 100000, kPresent}};
      return {{kDevice, 20000, kPresent}, {kVoice, 100000, kMissing}, {kScript, 100000, kPresent}};
    case Program::kWinamp:
      if (c.remote) return {{kButton, 20000, kMissing}, {kDevice, 100000, kPresent}};
      return {{kDevice, 20000, kPresent}, {kVoice, 100000, kMissing}, {kComeback, 100000, kMissing}};
    case Program::kMediaPlayer:
      if (c.remote) return {{kVoice, 20000, kMissing}, {kDevice, 100000, kPresent}};
      return {{kButton, 20000, kPresent}, {kScript, 100000, kMissing}, {kComeback, 100000, kMissing}};
  }
  return {};
}

class SizesHousePlayers : public HousePlayers {
 protected:
  bool Jukebox() const { return GetParam().program == Program::kJukebox; }
  std::string Type() const { return Jukebox() ? ".pla" : ".m3u"; }
  fs::path Folder() const {
    return Jukebox() ? (GetParam().remote ? house_.ServerHome() : house_.Home()) / "jukebox" / "pla"
                     : house_.Playlists();
  }
  fs::path Music() const { return house_.Home().parent_path() / "music"; }

  void MoreSettings() override {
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
                    "function PlayPlaylist(slot) return true end\n"
                    "function LoadPlaylist(p) return true end\n");
      house_.Setting("ScriptEnable", "1");
    }
    // The library's first tracks are there; the rest need not be.
    for (int i = 0; i < 3; ++i) WriteFile(Music() / TrackPath(i), "sound");
  }

  // The path of entry `i` under the music folder.
  static fs::path TrackPath(int i) {
    const std::string artist = "Artist " + std::to_string(i % 997);
    return fs::path(artist) / ("Album " + std::to_string(i % 4999)) / (artist + " - Title " + std::to_string(i) + ".mp3");
  }

  // The playlist file of `row`, written in place of the one before.
  void WritePlaylist(const LoadRow& row) {
    const Named& named = NamedFor(row.entries);
    std::string text;
    text.reserve(static_cast<std::size_t>(row.entries) * 110);
    if (Jukebox()) {
      // The jukebox's library albums, or albums no library holds.
      static constexpr const char* kAlbums[] = {"JAZZ0001", "BLUE0001", "GOLD0001"};
      text = "CDJ Playlist V1.1\r\n";
      for (int i = named.first; i < named.first + row.entries; ++i) {
        text += row.tracks == Tracks::kPresent ? kAlbums[i % 3] : "NONE" + std::to_string(1000 + i % 9000);
        text += " 0\r\n";
      }
    } else {
      const fs::path root = row.tracks == Tracks::kPresent ? Music() : fs::path("/unmounted/music");
      text = "#EXTM3U\n";
      for (int i = named.first; i < named.first + row.entries; ++i) {
        const std::string name = "Artist " + std::to_string(i % 997) + " - Title " + std::to_string(i);
        text += "#EXTINF:200," + name + "\n" + (root / TrackPath(i)).native() + "\n";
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
};

// Each row: the house answers throughout, and the load is done (its first
// track plays) or refused (a jukebox's albums no library holds: what played
// plays on) with one line at the most; nothing is written per entry.
TEST_P(SizesHousePlayers, LargePlaylistsLoadWhileTheHouseAnswers) {
  Load();
  std::string playing = "Abba - Dancing Queen";
  ExpectShown("playing", playing, "Party loaded");
  for (const LoadRow& row : RowsOf(GetParam())) {
    const Named& named = NamedFor(row.entries);
    const std::string where = std::string(RoadName(row.road)) + ", " + std::to_string(row.entries) + " entries, " +
                              (row.tracks == Tracks::kPresent ? "present" : "missing");
    SCOPED_TRACE(where);
    if (row.road != Road::kComeback) WritePlaylist(row);
    const std::size_t lines_before = LinesOf(named);
    const bool refused = Jukebox() && row.tracks == Tracks::kMissing;
    std::optional<DeviceListProbe> probe;
    if (row.road != Road::kComeback) probe.emplace(house_.HostPort());
    const auto start = std::chrono::steady_clock::now();
    Give(row);
    if (row.road == Road::kComeback) {
      // From the new host's start: one line says the slot is back.
      probe.emplace(house_.HostPort());
      const std::string back = std::string(GetParam().player_name) + ": back at item 1 of " + named.name;
      EXPECT_TRUE(Eventually([&] { return LinesOf(named) > lines_before; }, 60s, 100ms));
      EXPECT_NE(house_.HostLog().find(back), std::string::npos) << "no line \"" << back << "\"";
      EXPECT_TRUE(house_.WaitForDevice("Q3", "playing", 10s)) << house_.DeviceString("Q3");
    } else if (refused) {
      EXPECT_TRUE(Eventually([&] { return LinesOf(named) > lines_before; }, 30s, 100ms)) << "no line says why";
      ExpectStaysShown("playing", playing, where, 2s);
    } else {
      playing = FirstTrack(named);
      const auto first_track = [&](const std::string& shown) { return ShowsTrack(shown, playing); };
      EXPECT_TRUE(house_.WaitForDevice("Q4", first_track, 60s)) << house_.DeviceString("Q4");
      EXPECT_TRUE(house_.WaitForDevice("Q3", "playing", 10s)) << house_.DeviceString("Q3");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const auto longest = probe->Stop();
    EXPECT_LT(longest, 1s) << "the device list waited";
    EXPECT_GE(probe->Asked(), 1);
    EXPECT_EQ(probe->Unanswered(), 0);
    EXPECT_LE(LinesOf(named), lines_before + 1) << "lines of the load";
    std::cout << "[ sizes ] " << GetParam().name << " " << where << ": done in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms, longest device list "
              << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms\n";
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SizesHousePlayers, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace kvo::test
