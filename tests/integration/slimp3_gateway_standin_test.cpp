// The SliMP3 gateway stand-in as a real process, driven by xAP datagrams on
// the loopback network.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/files.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/xap_peer.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;
using xap::Message;

// Each test runs against its own UDP port and playlist file, and judges the program only by the
// messages and output that come back. SetUp picks the port, writes the playlist and opens the
// peer. Start then launches the program and holds the test until it reports that it is listening.
// After that, Command sends without waiting for a reply, so its effect is checked through
// NowPlaying, which waits for an event, or through Ask and Status, which send a query and wait for
// its answer.
constexpr const char* kKitchen = "KCSoft.SliMP3.den:kitchen";

class GatewayStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The port is settled first because three parties must agree on it: the program through
    // KVO_XAP_PORT, the peer, and the line that Start expects to read.
    port_ = test::FreeUdpPort();
    ::setenv("KVO_XAP_PORT", std::to_string(port_).c_str(), 1);
    // Three items, so their indexes run from 0 to 2. The #EXTINF lines give seconds, artist and
    // title but no album: the expected "Gold" for the first item is the folder that holds its
    // file.
    test::WriteFile(folder_.Path() / "party.m3u",
                    "#EXTM3U\n"
                    "#EXTINF:245,Abba - Dancing Queen\n"
                    "/music/Abba/Gold/Abba - Dancing Queen.mp3\n"
                    "#EXTINF:2,Abba - SOS\n"
                    "/music/Abba/Gold/Abba - SOS.mp3\n"
                    "#EXTINF:180,Queen - Bicycle\n"
                    "/music/Queen/Jazz/Queen - Bicycle.mp3\n");
    peer_ = std::make_unique<test::XapPeer>(port_, "kvo.kvoMusic.sliMP3.hspi");
  }

  void TearDown() override {
    // The process goes first, while the peer and the folder still exist. In a test that never
    // called Start the pointer is null and reset does nothing.
    standin_.reset();
    ::unsetenv("KVO_XAP_PORT");
  }

  // Returns void because the ASSERT macros need it. They leave only this function, not the test
  // that called it.
  void Start(const std::vector<std::string>& extra = {}) {
    // The second player, porch, is there so that a test can check it stays silent. The interface
    // and broadcast addresses keep the datagrams on the loopback network.
    std::vector<std::string> arguments = {"--instance", "den", "--player", "kitchen", "--player", "porch",
                                          "--interface", "127.0.0.1", "--broadcast", "127.255.255.255"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    standin_ = std::make_unique<test::Process>(std::filesystem::path(KVO_BIN_DIR) / "slimp3-gateway-standin",
                                               arguments);
    // Waiting for this line matters because a datagram sent before the program has opened its port
    // would simply be lost.
    const std::optional<std::string> line = standin_->ReadLine(10s);
    ASSERT_TRUE(line);
    ASSERT_EQ(*line, "listening on xAP port " + std::to_string(port_));
  }

  void Command(const std::string& message_class, const std::string& section,
               const std::vector<std::pair<std::string, std::string>>& items, const char* target = kKitchen) {
    peer_->Send(target, message_class, section, items);
  }

  // The answer of the kitchen player in `section` to one query.
  std::optional<Message> Ask(const std::string& section, const std::vector<std::pair<std::string, std::string>>& items,
                             const std::string& answer_section) {
    peer_->Send(kKitchen, "xAP-Audio.Query", section, items);
    // An answer carries the same class as the query, so the source and the presence of "Query" in
    // the answer section pick it out. The value of "Query" is not compared: an answer to another
    // query in that section would match too.
    return peer_->WaitFor([&](const Message& m) {
      return m.CompareSource(kKitchen) && m.CompareClass("xAP-Audio.Query") &&
             m.GetItem(answer_section, "Query") != xap::kUnknown;
    });
  }

  // A missing answer becomes the text "no answer", so a timeout shows up as a plain mismatch in
  // EXPECT_EQ.
  std::string Status(const std::string& section, const std::string& query, const std::string& answer_section) {
    const std::optional<Message> answer = Ask(section, {{"Query", query}}, answer_section);
    return answer ? answer->GetItem(answer_section, "Status") : "no answer";
  }

  std::optional<Message> NowPlaying(std::chrono::milliseconds timeout = 5s) {
    return peer_->WaitFor(
        [](const Message& m) { return m.CompareSource(kKitchen) && m.CompareClass("xAP-Audio.Playlist.Event"); },
        timeout);
  }

  // Members are destroyed in reverse order, so the folder outlives the peer and the process.
  test::TempFolder folder_{"slimp3"};
  std::uint16_t port_ = 0;
  std::unique_ptr<test::XapPeer> peer_;
  std::unique_ptr<test::Process> standin_;
};

TEST_F(GatewayStandinTest, LoadsPlaysAndAnswersLikeTheGateway) {
  Start();
  const auto heartbeat = peer_->WaitFor([](const Message& m) { return m.CompareClass("xap-hbeat.alive"); });
  ASSERT_TRUE(heartbeat);
  // The heartbeat comes from the instance, so its source has no ":kitchen" part.
  EXPECT_EQ(heartbeat->msgSource(), "KCSoft.SliMP3.den");

  Command("xAP-Audio.Playlist", "Playlist.Track", {{"Command", "Play"}, {"Track", (folder_.Path() / "party.m3u").native()}});
  const std::optional<Message> first = NowPlaying();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetItem("Now.Playing", "Artist"), "Abba");
  EXPECT_EQ(first->GetItem("Now.Playing", "Title"), "Dancing Queen");
  EXPECT_EQ(first->GetItem("Now.Playing", "Album"), "Gold");
  EXPECT_EQ(first->GetItem("Now.Playing", "Path"), "/music/Abba/Gold/Abba - Dancing Queen.mp3");
  EXPECT_EQ(first->GetItem("Now.Playing", "Duration"), "245");
  EXPECT_EQ(first->GetItem("Now.Playing", "Index"), "0");
  EXPECT_EQ(first->GetItem("Now.Playing", "Tracks"), "3");

  EXPECT_EQ(Status("Audio.Query", "mode", "Audio.Notification"), "play");
  EXPECT_EQ(Status("Track.Query", "title", "Track.Notification"), "Dancing Queen");
  EXPECT_EQ(Status("Track.Query", "duration", "Track.Notification"), "245");

  // Tracks and one item's details, the item asked with a blank before "Index".
  const auto tracks = Ask("Playlist.Query", {{"Query", "Tracks"}}, "Playlist.Notification");
  ASSERT_TRUE(tracks);
  // The query went out as "Tracks" and its name is expected back in lower case.
  EXPECT_EQ(tracks->GetItem("Playlist.Notification", "Query"), "tracks");
  EXPECT_EQ(tracks->GetItem("Playlist.Notification", "Status"), "3");
  const auto artist = Ask("Playlist.Query", {{"Query", "Artist"}, {" Index", "2"}}, "Playlist.Notification");
  ASSERT_TRUE(artist);
  EXPECT_EQ(artist->GetItem("Playlist.Notification", "Query"), "artist");
  EXPECT_EQ(artist->GetItem("Playlist.Notification", "Index"), "2");
  EXPECT_EQ(artist->GetItem("Playlist.Notification", "Status"), "Queen");

  Command("xAP-Audio.Transport", "Audio.Transport", {{"Command", "next"}});
  const std::optional<Message> second = NowPlaying();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetItem("Now.Playing", "Index"), "1");
  EXPECT_EQ(second->GetItem("Now.Playing", "Title"), "SOS");

  Command("xAP-Audio.Transport", "Audio.Transport", {{"Command", "pause"}});
  EXPECT_EQ(Status("Audio.Query", "mode", "Audio.Notification"), "pause");
  // "+10" is a step and not a level: the 60 expected next means the volume stood at 50 before.
  Command("xAP-Audio.Audio", "Audio.Mixer", {{"Volume", "+10"}});
  EXPECT_EQ(Status("Audio.Query", "volume", "Audio.Notification"), "60");
  Command("xAP-Audio.Playlist", "Playlist.Track", {{"Command", "Index"}, {"Track", "2"}});
  const std::optional<Message> third = NowPlaying();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->GetItem("Now.Playing", "Title"), "Bicycle");
  EXPECT_EQ(Status("Playlist.Query", "Index", "Playlist.Notification"), "2");
  Command("SliMP3.Transport", "SliPM3.Transport", {{"Command", "off"}});
  // One "off" command shows in two answers: the power is off and the mode is "stop".
  EXPECT_EQ(Status("Audio.Query", "power", "Audio.Notification"), "off");
  EXPECT_EQ(Status("Audio.Query", "mode", "Audio.Notification"), "stop");

  // The other player was never addressed.
  for (const Message& heard : peer_->Heard()) EXPECT_FALSE(heard.CompareSource("KCSoft.SliMP3.den:porch"));
}

TEST_F(GatewayStandinTest, PlaysOnItsClockAndEditsThePlaylist) {
  // One second a track replaces waiting out the 245 seconds that the playlist gives the first
  // item.
  Start({"--track-seconds", "1"});
  Command("xAP-Audio.Playlist", "Playlist.Track", {{"Command", "Play"}, {"Track", (folder_.Path() / "party.m3u").native()}});
  ASSERT_TRUE(NowPlaying());
  const std::optional<Message> next = NowPlaying(4s);  // the first track ends by itself
  ASSERT_TRUE(next);
  EXPECT_EQ(next->GetItem("Now.Playing", "Index"), "1");

  // "Next" is relative to the item playing, so the edit follows straight after the event for index
  // 1, before the clock moves on. The new song then lands at index 2, where the album query below
  // finds "One". With the song added at the bottom, 3 items become 5.
  Command("xAP-Audio.Playlist", "Playlist.Edit", {{"Edit", "Add"}, {"Track", "/music/New/One/Song.mp3"}, {"Position", "Next"}});
  Command("xAP-Audio.Playlist", "Playlist.Edit", {{"Edit", "Add"}, {"Track", "/music/New/Two/Last.mp3"}, {"Position", "Bottom"}});
  EXPECT_EQ(Status("Playlist.Query", "Tracks", "Playlist.Notification"), "5");
  const auto added = Ask("Playlist.Query", {{"Query", "Album"}, {" Index", "2"}}, "Playlist.Notification");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->GetItem("Playlist.Notification", "Status"), "One");

  Command("xAP-Audio.Playlist", "Playlist.Edit", {{"Edit", "Clear"}});
  EXPECT_EQ(Status("Playlist.Query", "Tracks", "Playlist.Notification"), "0");
  // Clearing the playlist is expected to stop the player as well, with no transport command sent.
  EXPECT_EQ(Status("Audio.Query", "mode", "Audio.Notification"), "stop");
}

// Here the program runs to its end by itself, so Start is not used. Help is looked for on standard
// output with status 0, a bad value on the error output with another status and the option's name.
TEST_F(GatewayStandinTest, HelpAndBadOptions) {
  const test::ProgramResult help =
      test::RunProgram(std::filesystem::path(KVO_BIN_DIR) / "slimp3-gateway-standin", {"--help"}, 10s);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("KCSoft.SliMP3.<instance>:<player>"), std::string::npos);
  const test::ProgramResult bad =
      test::RunProgram(std::filesystem::path(KVO_BIN_DIR) / "slimp3-gateway-standin", {"--track-seconds", "x"}, 10s);
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("--track-seconds"), std::string::npos);
}

}  // namespace
}  // namespace kvo
