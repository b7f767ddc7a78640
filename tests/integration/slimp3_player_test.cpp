// The SliMP3 player in the plug-in, driving the gateway stand-in as a real
// process over xAP datagrams on the loopback network: the link's start and
// heartbeats, playlist load, transport, volume, the playlist cache and the
// poll onto the host devices.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "common/text.h"
#include "common/vb.h"
#include "players/slimp3/slimp3_form.h"
#include "players/slimp3/slimp3_player.h"
#include "runtime/runtime_player_context.h"
#include "support/files.h"
#include "support/plugin_fixture.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/xap_peer.h"

namespace kvo::runtime {
namespace {

using namespace std::chrono_literals;

class Slimp3PlayerTest : public test::PluginFixture {
 protected:
  void SetUp() override {
    port_ = test::FreeUdpPort();
    ::setenv("KVO_XAP_PORT", std::to_string(port_).c_str(), 1);
    test::WriteFile(temp_.Path() / "m3u" / "Party.m3u",
                    "#EXTM3U\n"
                    "#EXTINF:245,Abba - Dancing Queen\n"
                    "/music/Abba/Gold/Abba - Dancing Queen.mp3\n"
                    "#EXTINF:200,Abba - SOS\n"
                    "/music/Abba/Gold/Abba - SOS.mp3\n"
                    "#EXTINF:181,Queen - Bicycle Race\n"
                    "/music/Queen/Jazz/Queen - Bicycle Race.mp3\n");
    SetSettings({{"PlayerCountSliMP3", "1"},
                 {"SliMP3", "1"},
                 {"SliMP3Exe", "den:kitchen"},
                 {"PlayListPath2", (temp_.Path() / "m3u").native() + "/"},
                 {"AutoShuffle", "0"}});
    Host().SaveINISetting("Interface", "InterfaceAddress", "127.0.0.1", "kvoXap.ini");
    Host().SaveINISetting("Interface", "BroadcastAddress", "127.255.255.255", "kvoXap.ini");
    test::MakeAnyPlayerDevice(Host());

    // Hears what the plug-in broadcasts, heartbeats included.
    observer_ = std::make_unique<test::XapPeer>(port_, "kvo.test.observer");
    gateway_ = std::make_unique<test::Process>(
        std::filesystem::path(KVO_BIN_DIR) / "slimp3-gateway-standin",
        std::vector<std::string>{"--instance", "den", "--player", "kitchen", "--interface", "127.0.0.1", "--broadcast",
                                 "127.255.255.255"});
    const std::optional<std::string> line = gateway_->ReadLine(10s);
    ASSERT_TRUE(line);
    ASSERT_EQ(*line, "listening on xAP port " + std::to_string(port_));

    StartPlugin();  // the test polls by hand
    ASSERT_FALSE(State().gHouseCode.empty());
  }

  void TearDown() override {
    PluginFixture::TearDown();
    gateway_.reset();
    host_.reset();
    ::unsetenv("KVO_XAP_PORT");
  }

  SliMP3& Player() { return dynamic_cast<SliMP3&>(*State().slots.At(0).Kind()); }

  bool Logged(const std::string& message) const { return test::HostFixture::Logged("kvoMusic", message); }

  test::TempFolder temp_{"slimp3"};
  std::uint16_t port_ = 0;
  std::unique_ptr<test::XapPeer> observer_;
  std::unique_ptr<test::Process> gateway_;
};

TEST_F(Slimp3PlayerTest, LoadsPlaysAndPublishesThroughTheGateway) {
  EXPECT_FALSE(State().gXapStarted);  // no SliMP3 member has run yet
  EXPECT_EQ(Player().Name(), "sliMP3");
  EXPECT_EQ(Player().Icon(), "Slimp3.gif");
  EXPECT_EQ(Player().Handle(), 1);

  Player().LoadPlayer();
  EXPECT_TRUE(State().gXapStarted);
  EXPECT_TRUE(Logged("Using xAP port  " + std::to_string(port_)));
  EXPECT_EQ(ToText(Host().Tables().Variables().at("kvoMusic_xAP")), "kvo.kvoMusic.sliMP3.hspi");
  const auto heartbeat = observer_->WaitFor([](const xap::Message& m) {
    return m.CompareClass("xap-hbeat.alive") && m.CompareSource("kvo.kvoMusic.sliMP3.hspi");
  });
  ASSERT_TRUE(heartbeat);
  EXPECT_EQ(heartbeat->GetItem("xap-hbeat", "interval"), "30");

  // The playlist: the gateway plays it, its track event and the read-ahead
  // answers fill the reported state and the cache.
  Player().LoadPlaylist("Party.m3u");
  EXPECT_EQ(Player().PlaylistName(), "Party");
  ASSERT_TRUE(RunUntil([&] { return Player().ReportedState().title == "Dancing Queen"; }));
  ASSERT_TRUE(RunUntil([&] { return Player().Cache().size() == 3 && Player().Cache().at("2").album == "Jazz"; }));
  EXPECT_EQ(Player().Cache().at("1").track, "SOS");
  Player().QueryCurrentInfo(true);
  ASSERT_TRUE(RunUntil([&] { return Player().ReportedState().mode == "playing"; }));

  // The poll puts status and track on the devices (slot 0: units 3 and 4).
  Player().GetPlayerInfo();
  EXPECT_EQ(DeviceString(3), "playing");
  EXPECT_EQ(DeviceString(1), "playing");
  EXPECT_TRUE(Host().IsON(State().gHouseCode + "3"));  // on for the poll that saw the change
  EXPECT_TRUE(DeviceString(4).ends_with("Abba - Dancing Queen")) << DeviceString(4);
  EXPECT_TRUE(DeviceString(2).ends_with("Abba - Dancing Queen"));
  EXPECT_EQ(Player().LengthText(), "4:05");
  std::vector<std::string> playlist = Split(Player().GetPlaylistStatus().Text(), std::string_view("\0", 1));
  ASSERT_EQ(playlist.size(), 13u + 3 * 5);
  EXPECT_EQ(playlist[3], "Party");
  EXPECT_EQ(playlist[5], "Abba");  // the next item
  EXPECT_EQ(playlist[9], "SOS");
  Player().GetPlayerInfo();
  EXPECT_FALSE(Host().IsON(State().gHouseCode + "3"));  // and off at the next

  Player().NextTrack();
  ASSERT_TRUE(RunUntil([&] { return Player().ReportedState().title == "SOS"; }));
  Player().GetPlayerInfo();
  EXPECT_TRUE(DeviceString(4).ends_with("Abba - SOS"));
  EXPECT_EQ(Player().PlaylistIndex(), "1");

  Player().PausePlayer();
  Player().QueryCurrentInfo(true);
  ASSERT_TRUE(RunUntil([&] { return Player().ReportedState().mode == "paused"; }));
  Player().GetPlayerInfo();
  EXPECT_EQ(DeviceString(3), "paused");

  Player().VolumeUp();
  ASSERT_TRUE(RunUntil([&] { return Player().GetCurrentVolume() == "60"; }));

  Player().PlayPlaylistItem(3);
  ASSERT_TRUE(RunUntil([&] { return Player().ReportedState().title == "Bicycle Race"; }));

  // The heartbeat timer's tick, then the shutdown.
  State().PlayerContextOf().XapWindow().Timer1_Timer();
  EXPECT_TRUE(observer_->WaitFor([](const xap::Message& m) {
    return m.CompareClass("xap-hbeat.alive") && m.CompareSource("kvo.kvoMusic.sliMP3.hspi");
  }));
  plugin_.ShutdownIO();
  EXPECT_FALSE(State().gXapStarted);
  EXPECT_EQ(Host().Tables().Variables().count("kvoMusic_xAP"), 0u);
}

TEST_F(Slimp3PlayerTest, ALinkThatCannotStartIsLoggedAndCountsAsStarted) {
  State().settings.gInterfaceAddress = "not an address";
  Player().PlayPlayer();  // the first message starts the link
  EXPECT_TRUE(Logged("xAP Init Error -1 occurred"));
  EXPECT_TRUE(State().gXapStarted);
  Player().LoadPlayer();  // the window is not loaded twice
  const std::vector<std::string> lines = Messages("kvoMusic");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("xAP"); }),
            1);
}

}  // namespace
}  // namespace kvo::runtime
