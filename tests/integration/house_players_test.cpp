// Houses run from the host's devices alone, with no browser open: kvohost
// with the plug-in as a real process, each player kind's program as its
// stand-in (the SliMP3 gateway, the Audrey sibling plug-in). A playlist is
// loaded by a button, and the commands come as device commands, buttons and
// voice; what the house shows is read from the host's device list.

#include <gtest/gtest.h>

#include <signal.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "library/library_schema.h"
#include "platform/db/db.h"
#include "platform/winmsg/winmsg.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/xap_hub.h"
#include "support/xap_peer.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Settings = std::vector<std::pair<std::string, std::string>>;

// The spoken commands of every house, in the order of the voice commands.
constexpr const char* kVoicePhrases =
    "wake up,next track,previous track,stop the music,start the music,pause the music,mute the music,louder,softer,"
    "speaker one,speaker two,custom,put on,what is playing";

// Unescapes a JSON string's body as the host writes it.
std::string JsonText(const std::string& escaped) {
  std::string text;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\' || i + 1 == escaped.size()) {
      text += escaped[i];
      continue;
    }
    const char next = escaped[++i];
    if (next == 'n') {
      text += '\n';
    } else if (next == 'u' && i + 4 < escaped.size()) {
      text += static_cast<char>(std::stoi(escaped.substr(i + 1, 4), nullptr, 16));
      i += 4;
    } else {
      text += next;
    }
  }
  return text;
}

// kvohost on a host folder of its own, started and stopped by the test, the
// programs it starts finding their windows in a folder of the house.
class House {
 public:
  explicit House(const fs::path& folder) : folder_(folder), home_(folder / "home") {}
  // Closes the windows of the programs the house started and kvohost left running.
  ~House() {
    Stop();
    const winmsg::Desktop desktop(folder_ / "windows");
    for (const winmsg::Hwnd window : desktop.Windows()) desktop.PostMessage(window, winmsg::kWmClose, 0, 0);
    test::Eventually([&] { return desktop.Windows().empty(); }, 2s, 20ms);
  }

  const fs::path& Home() const { return home_; }
  const fs::path& Folder() const { return folder_; }

  // The plug-in's settings, and the devices the host starts with: "Any
  // Player" of house code Q (so the plug-in takes Q) and the playlist device
  // Q41 "Evening".
  void Configure(const Settings& settings, const std::string& extra_ini = "") {
    std::string ini = "[Corvane]\n";
    for (const auto& [key, value] : settings) ini += key + "=" + value + "\n";
    test::WriteFile(home_ / "Config" / "kvoMusic.ini", ini + extra_ini);
    test::WriteFile(home_ / "Data" / "hostdata.ini",
                    "[Device 1000]\nf.Name=s:Any Player\nf.hc=s:Q\nf.dc=s:1\nf.interface=s:kvoMusic\n"
                    "[Device 1001]\nf.Name=s:Evening\nf.hc=s:Q\nf.dc=s:41\nf.interface=s:kvoMusic\n");
  }

  void Start(const std::vector<std::string>& extra_arguments = {}) {
    std::vector<std::string> arguments{"--home", home_.native(), "--port", "0"};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    ::setenv("KVO_WINDOWS_DIR", (folder_ / "windows").c_str(), 1);
    host_.emplace(fs::path(KVO_BIN_DIR) / "kvohost", arguments, test::ProcessOptions{.capture_stderr = false});
    ::unsetenv("KVO_WINDOWS_DIR");
    port_ = host_->WaitListening(30s);
    ASSERT_NE(port_, 0) << host_->FirstLine();
  }
  // Ends kvohost as its user does (SIGTERM).
  void Stop() {
    if (host_) {
      EXPECT_EQ(host_->Terminate(), 0);
    }
    host_.reset();
  }
  // Ends kvohost as a power cut does.
  void Kill() {
    if (host_) host_->Signal(SIGKILL);
    host_.reset();
  }

  void Button(const std::string& text) { Expect303("/hs/button?text=" + UrlEncode(text)); }
  void SetIO(const std::string& code, int value) {
    Expect303("/hs/setio?dc=" + code + "&cmd=19&value=" + std::to_string(value));
  }
  void Voice(const std::string& phrase) {
    EXPECT_EQ(test::HttpGet(port_, "/hs/voice?text=" + UrlEncode(phrase)).status, 200) << phrase;
  }

  // Every device's string by its code.
  std::map<std::string, std::string> DeviceStrings() const {
    static const std::regex kDevice("\"code\":\"([^\"]*)\".*\"string\":\"((?:[^\"\\\\]|\\\\.)*)\",\"status\"");
    std::map<std::string, std::string> strings;
    for (const std::string& line : test::SplitLines(test::HttpGet(port_, "/hs/devices.json").body)) {
      std::smatch match;
      if (std::regex_search(line, match, kDevice)) strings[match[1]] = JsonText(match[2]);
    }
    return strings;
  }

  // Waits until each device shows a text that holds its expected text (an
  // exact match where `exact`); on failure says what the devices showed.
  ::testing::AssertionResult Shows(const std::map<std::string, std::string>& expected, bool exact = false,
                                   std::chrono::seconds timeout = 30s) const {
    std::map<std::string, std::string> shown;
    const auto all_shown = [&] {
      shown = DeviceStrings();
      bool all = true;
      for (const auto& [code, text] : expected) {
        const std::string& now = shown[code];
        all = all && (exact ? now == text : now.find(text) != std::string::npos);
      }
      return all;
    };
    if (test::Eventually(all_shown, timeout, 200ms)) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (const auto& [code, text] : expected) failure << code << " shows \"" << shown[code] << "\", not \"" << text << "\"; ";
    return failure;
  }

  std::string Log() const { return test::ReadFile(home_ / "Logs" / "host.log"); }

 private:
  void Expect303(const std::string& target) { EXPECT_EQ(test::HttpGet(port_, target).status, 303) << target; }

  fs::path folder_;
  fs::path home_;
  std::optional<test::Process> host_;
  unsigned short port_ = 0;
};

// A house whose one player is the SliMP3 "den:kitchen" (named "sliMP3"),
// through the gateway stand-in on an xAP port of its own, or behind an xAP
// hub that holds the port alone; its playlist folder holds "Evening".
class SliMP3House {
 public:
  // `evening`: the playlist's lines after "#EXTM3U"; the plug-in polls the
  // player every `poll_seconds`.
  SliMP3House(const std::string& name, const std::string& evening, const std::string& poll_seconds,
              bool behind_hub = false)
      : temp_(name), port_(test::FreeUdpPort()), poll_seconds_(poll_seconds), house_(temp_.Path()) {
    if (behind_hub) hub_.emplace(port_);
    test::WriteFile(Playlist("Evening"), test::OnMusicDisk("#EXTM3U\n" + evening, Music()));
  }

  // Starts the gateway, with `more` arguments: the line it starts with.
  std::optional<std::string> StartGateway(const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments{"--instance", "den", "--player", "kitchen", "--interface", "127.0.0.1",
                                       "--broadcast", "127.255.255.255"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    ::setenv("KVO_XAP_PORT", std::to_string(port_).c_str(), 1);
    gateway_.emplace(fs::path(KVO_BIN_DIR) / "slimp3-gateway-standin", arguments);
    ::unsetenv("KVO_XAP_PORT");
    return gateway_->ReadLine(10s);
  }

  // The host's settings and files of the house, before it starts.
  void Configure() {
    house_.Configure({{"PlayerCountSliMP3", "1"}, {"SliMP3", "1"}, {"SliMP3Exe", "den:kitchen"}, {"PlayListPath2", (temp_.Path() / "m3u").native() + "/"}, {"AutoShuffle", "0"}, {"PollForStateChangeTime", poll_seconds_}, {"VRButton", kVoicePhrases}, {"DefaultPlayer", "sliMP3"}});
    test::WriteFile(house_.Home() / "Config" / "kvoXap.ini",
                    "[Interface]\nInterfaceAddress=127.0.0.1\nBroadcastAddress=127.255.255.255\n");
  }

  void StartHost() {
    ::setenv("KVO_XAP_PORT", std::to_string(port_).c_str(), 1);
    house_.Start();
    ::unsetenv("KVO_XAP_PORT");
  }

  // Reads what the gateway says it did, up to the line that holds `text`.
  bool GatewayDid(const std::string& text) {
    while (const std::optional<std::string> line = gateway_->ReadLine(20s)) {
      if (line->find(text) != std::string::npos) return true;
    }
    return false;
  }

  fs::path Playlist(const std::string& name) const { return temp_.Path() / "m3u" / (name + ".m3u"); }
  // The music disk of its playlists' tracks.
  fs::path Music() const { return temp_.Path() / "music"; }
  std::uint16_t Port() const { return port_; }
  test::XapHub& Hub() { return *hub_; }
  test::Process& Gateway() { return *gateway_; }
  House& Host() { return house_; }

 private:
  test::TempFolder temp_;
  std::uint16_t port_;
  std::string poll_seconds_;
  std::optional<test::XapHub> hub_;
  std::optional<test::Process> gateway_;
  House house_;  // goes first: its windows are closed while the gateway still runs
};

// How often `log` holds `text`.
std::size_t Count(const std::string& log, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// A SliMP3 player through the gateway stand-in, on the xAP port it shares,
// or behind an xAP hub that holds the port alone: the track shows as the
// gateway announces it; pause and stop reach the gateway, next shows the
// next track.
TEST(HouseSliMP3, APlayerShowsItsTracksAndObeysSharedOrBehindAHub) {
  for (const bool behind_hub : {false, true}) {
    SCOPED_TRACE(behind_hub ? "behind a hub" : "sharing the port");
    SliMP3House slimp3("house-slimp3",
                       "#EXTINF:180,Abba - Waterloo\n/music/Abba/Gold/Abba - Waterloo.mp3\n"
                       "#EXTINF:181,Queen - Bicycle Race\n/music/Queen/Jazz/Queen - Bicycle Race.mp3\n",
                       "2", behind_hub);
    const std::optional<std::string> listening = slimp3.StartGateway();
    ASSERT_TRUE(listening);
    EXPECT_EQ(*listening == "listening on xAP port " + std::to_string(slimp3.Port()), !behind_hub) << *listening;
    slimp3.Configure();
    ASSERT_NO_FATAL_FAILURE(slimp3.StartHost());
    House& house = slimp3.Host();

    house.Button("Evening@sliMP3");
    EXPECT_TRUE(slimp3.GatewayDid("load " + slimp3.Playlist("Evening").native()));
    EXPECT_TRUE(house.Shows({{"Q4", "Abba - Waterloo"}, {"Q2", "Abba - Waterloo"}, {"Q41", "sliMP3"}})) << house.Log();
    if (behind_hub) {
      // The link names the port it took behind the hub, which forwards to it.
      EXPECT_TRUE(slimp3.Hub().WaitForClients(2));
      const std::string log = house.Log();
      EXPECT_EQ(log.find("Using xAP port  " + std::to_string(slimp3.Port())), std::string::npos) << log;
      EXPECT_NE(log.find("Using xAP port  "), std::string::npos) << log;
    }
    house.SetIO("Q3", 1);
    EXPECT_TRUE(slimp3.GatewayDid(": pause"));
    house.SetIO("Q3", 2);
    EXPECT_TRUE(slimp3.GatewayDid(": play"));
    // Two quick presses of Volume Down each lower the volume.
    house.Voice("softer");
    house.Voice("softer");
    std::vector<int> volumes;
    while (volumes.size() < 2) {
      const std::optional<std::string> line = slimp3.Gateway().ReadLine(20s);
      ASSERT_TRUE(line) << "volumes: " << volumes.size();
      if (const std::size_t at = line->find(": volume "); at != std::string::npos) volumes.push_back(std::stoi(line->substr(at + 9)));
    }
    EXPECT_EQ(volumes[1], volumes[0] - 10);
    house.Voice("next track");
    EXPECT_TRUE(slimp3.GatewayDid(": next"));
    EXPECT_TRUE(house.Shows({{"Q4", "Queen - Bicycle Race"}, {"Q2", "Queen - Bicycle Race"}}));
    house.Button("sliMP3 Stop");
    EXPECT_TRUE(slimp3.GatewayDid(": stop"));
  }
}

// A gateway whose heartbeat stops (it was killed) shows its player gone: the
// Status device "unloaded", no track; each command refused to it says so in
// the host log (the same one again counted), and "what is playing" says the
// player is not running.
TEST(HouseSliMP3, APlayerWhoseGatewayStopsItsHeartbeatShowsGone) {
  SliMP3House slimp3("house-slimp3-gone", "#EXTINF:180,Abba - Waterloo\n/music/Abba/Gold/Abba - Waterloo.mp3\n", "1");
  ASSERT_TRUE(slimp3.StartGateway({"--heartbeat", "1"}));
  slimp3.Configure();
  ASSERT_NO_FATAL_FAILURE(slimp3.StartHost());
  House& house = slimp3.Host();
  house.Button("Evening@sliMP3");
  ASSERT_TRUE(house.Shows({{"Q4", "Abba - Waterloo"}}));

  slimp3.Gateway().Signal(SIGKILL);
  EXPECT_TRUE(house.Shows({{"Q3", "unloaded"}, {"Q4", ""}, {"Q2", ""}}, true, 15s));
  house.SetIO("Q3", 1);
  house.SetIO("Q3", 1);
  house.Voice("what is playing");
  // A load is refused aloud too: no playlist device names the player for it
  // and the player keeps the name of its playlist.
  test::WriteFile(slimp3.Playlist("Night"),
                  test::OnMusicDisk("#EXTM3U\n#EXTINF:181,Queen - Bicycle Race\n/music/q.mp3\n", slimp3.Music()));
  house.Button("Night@sliMP3");
  const std::string log = house.Log();
  EXPECT_EQ(Count(log, "sliMP3: PausePlayer refused: "), 2u) << log;
  EXPECT_EQ(Count(log, "(refused 2 times)"), 1u) << log;
  EXPECT_EQ(Count(log, " sends no heartbeat"), 1u) << log;
  EXPECT_EQ(Count(log, "\tSpeak\tsliMP3 is not running\n"), 1u) << log;
  EXPECT_EQ(Count(log, "sliMP3: LoadPlaylist refused: its gateway is gone"), 1u) << log;
  EXPECT_TRUE(house.Shows({{"Q41", "sliMP3"}}, true)) << log;
}

// The house stopped, or killed together with its gateway (a power cut),
// while its SliMP3 is paused on the second track: the slot comes back there,
// with one line each time; a gateway that ran on plays on, one started anew
// is given the playlist, the item and the pause again.
TEST(HouseSliMP3, APausedPlayerComesBackAfterTheHostRestarts) {
  SliMP3House slimp3("house-slimp3-restart",
                     "#EXTINF:180,Abba - Waterloo\n/music/Abba - Waterloo.mp3\n"
                     "#EXTINF:181,Queen - Bicycle Race\n/music/Queen - Bicycle Race.mp3\n"
                     "#EXTINF:182,Queen - Jazz\n/music/Queen - Jazz.mp3\n",
                     "1");
  ASSERT_TRUE(slimp3.StartGateway());
  slimp3.Configure();
  ASSERT_NO_FATAL_FAILURE(slimp3.StartHost());
  House& house = slimp3.Host();
  house.Button("Evening@sliMP3");
  ASSERT_TRUE(slimp3.GatewayDid("load " + slimp3.Playlist("Evening").native()));
  house.Voice("next track");
  ASSERT_TRUE(slimp3.GatewayDid(": next"));
  house.SetIO("Q3", 1);
  ASSERT_TRUE(slimp3.GatewayDid(": pause"));
  ASSERT_TRUE(house.Shows({{"Q4", "Queen - Bicycle Race"}}, true)) << house.Log();

  const std::string back = "sliMP3: back at item 2 of Evening.m3u, paused";
  const auto backs = [&](std::size_t count) {
    test::Eventually([&] { return Count(house.Log(), back) >= count; }, 20s, 100ms);
    EXPECT_EQ(Count(house.Log(), back), count) << house.Log();
    EXPECT_TRUE(house.Shows({{"Q4", "Queen - Bicycle Race"}}, true)) << house.Log();
  };
  house.Stop();
  ASSERT_NO_FATAL_FAILURE(slimp3.StartHost());
  backs(1);
  EXPECT_NE(house.Log().find(back + " (its program played on)"), std::string::npos) << house.Log();

  house.Kill();
  slimp3.Gateway().Signal(SIGKILL);
  ASSERT_TRUE(slimp3.StartGateway());
  ASSERT_NO_FATAL_FAILURE(slimp3.StartHost());
  EXPECT_TRUE(slimp3.GatewayDid("load " + slimp3.Playlist("Evening").native()));
  EXPECT_TRUE(slimp3.GatewayDid(": pause"));
  backs(2);
}

// A playlist that cannot be played, for each reason a load can fail
// (missing, empty, only its header, unreadable, no track of it there), asked for by a button and by
// voice: each says so in one host log line naming the file and why, the
// gateway is sent no load, what played plays on, and the playlist device
// still names the player for what it plays.
TEST(HouseSliMP3, APlaylistThatCannotBePlayedChangesNothing) {
  struct Reason {
    const char* name;
    const char* why;
    std::function<void(const fs::path&)> make;
  };
  const Reason reasons[] = {
      {"Gone", " is missing", [](const fs::path&) {}},
      {"Empty", " holds nothing to play", [](const fs::path& file) { test::WriteFile(file, ""); }},
      {"Header", " holds nothing to play", [](const fs::path& file) { test::WriteFile(file, "#EXTM3U\n"); }},
      // (The tests may run as root, whom no permission stops: a folder in the file's place cannot be read.)
      {"Folder", " cannot be read", [](const fs::path& file) { fs::create_directories(file); }},
      // Its music disk not mounted: none of its tracks is there.
      {"Unmounted", " holds nothing to play",
       [](const fs::path& file) { test::WriteFile(file, "#EXTM3U\n#EXTINF:180,Abba - SOS\n/unmounted/Abba - SOS.mp3\n"); }},
  };
  SliMP3House slimp3("house-slimp3-refused", "#EXTINF:180,Abba - Waterloo\n/music/Abba/Gold/Abba - Waterloo.mp3\n",
                     "1");
  ASSERT_TRUE(slimp3.StartGateway());
  slimp3.Configure();
  House& house = slimp3.Host();
  // Voice is offered each playlist: a row of the library.
  const fs::path database = house.Home() / "Data" / "kvoMusic" / "kvoMusic.mdb";
  fs::create_directories(database.parent_path());
  library::LibraryLog quiet{[](std::string_view) {}, [](std::string_view, const std::exception&) {}};
  library::InitLibraryDatabase(database.native(), "", quiet);
  for (const Reason& reason : reasons) {
    reason.make(slimp3.Playlist(reason.name));
    db::Database::Open(database).ExecuteCommand(
        "INSERT INTO Playlists (FilePath, Filename, Type, Browser, Device) VALUES (?, ?, 'm3u', 1, 0)",
        slimp3.Playlist(reason.name).native(), std::string(reason.name));
  }
  ASSERT_NO_FATAL_FAILURE(slimp3.StartHost());
  house.Button("Evening@sliMP3");
  ASSERT_TRUE(slimp3.GatewayDid("load " + slimp3.Playlist("Evening").native()));
  ASSERT_TRUE(house.Shows({{"Q4", "Abba - Waterloo"}, {"Q41", "sliMP3"}}));

  for (const Reason& reason : reasons) {
    SCOPED_TRACE(reason.name);
    house.Button(std::string(reason.name) + "@sliMP3");
    house.Voice(std::string("put on ") + reason.name);
    const std::string refused = slimp3.Playlist(reason.name).native() + reason.why;
    test::Eventually([&] { return Count(house.Log(), refused) >= 2; }, 10s, 100ms);
    EXPECT_EQ(Count(house.Log(), refused), 2u) << house.Log();
    // The voice command's own line: what the gateway is sent after it is the
    // pause given next, not a load.
    house.SetIO("Q3", 1);
    while (const std::optional<std::string> line = slimp3.Gateway().ReadLine(10s)) {
      EXPECT_EQ(line->find("load "), std::string::npos) << *line;
      if (line->find(": pause") != std::string::npos) break;
    }
    EXPECT_TRUE(house.Shows({{"Q4", "Abba - Waterloo"}, {"Q41", "sliMP3"}}, true));
  }
}

// An Audrey appliance through the sibling plug-in's stand-in: it reports no
// state, so what the house does shows in what the appliance says it did.
TEST(HouseAudrey, AnApplianceObeysTheDevicesButtonsAndVoice) {
  test::TempFolder temp("house-audrey");
  test::WriteFile(temp.Path() / "m3u" / "Evening.m3u", "#EXTM3U\n/music/Waterloo.mp3\n/music/Bicycle Race.mp3\n");
  House house(temp.Path());
  house.Configure({{"PlayerCountAudrey", "1"}, {"Audrey", "1"}, {"PlayListPath2", (temp.Path() / "m3u").native()}, {"PollForStateChangeTime", "2"}, {"VRButton", kVoicePhrases}, {"DefaultPlayer", "Kitchen Audrey"}});
  test::WriteFile(house.Home() / "Config" / "kvoAudreyUtilities.ini", "[Audrey Names]\n1=Kitchen,M1\n");
  house.Start({"--plugin", (fs::path(KVO_BIN_DIR) / "libhspi_kvoAudrey.so").native()});
  const auto said = [&](const std::string& text) {
    return test::Eventually(
        [&] { return house.Log().find("\tkvoAudrey\tKitchen Audrey: " + text + "\n") != std::string::npos; }, 10s,
        100ms);
  };

  house.Button("Evening@Kitchen Audrey");
  EXPECT_TRUE(said("stopped, track 1 of 2 (/music/Waterloo.mp3) after loading Evening.m3u")) << house.Log();
  EXPECT_TRUE(house.Shows({{"Q41", "Kitchen Audrey"}}, true));
  house.SetIO("Q3", 2);
  EXPECT_TRUE(said("playing, track 1 of 2 (/music/Waterloo.mp3)"));
  house.SetIO("Q3", 1);
  EXPECT_TRUE(said("paused, track 1 of 2 (/music/Waterloo.mp3)"));
  house.Voice("next track");
  EXPECT_TRUE(said("paused, track 2 of 2 (/music/Bicycle Race.mp3)"));
  house.Button("Kitchen Audrey Stop");
  EXPECT_TRUE(said("stopped, track 2 of 2 (/music/Bicycle Race.mp3)"));
}

}  // namespace
}  // namespace kvo
