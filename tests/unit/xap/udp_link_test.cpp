// The xAP link over real UDP datagrams on the loopback network.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "common/asio.h"
#include "platform/xap/udp_link.h"
#include "support/xap_hub.h"
#include "support/xap_peer.h"

namespace kvo::xap {
namespace {

using namespace std::chrono_literals;
using test::XapPeer;

// Two programs share one port, which only works if the link lets others bind it too. The target is
// just a header line: a message addressed to the gateway's kitchen still goes out as a broadcast.
// The waits pick by source or class, so any other datagram on the port cannot satisfy them.
TEST(UdpLink, ProgramsSharingThePortHearEachOthersBroadcasts) {
  const std::uint16_t port = test::FreeUdpPort();
  XapPeer plugin(port, "kvo.kvoMusic.sliMP3.hspi");
  XapPeer gateway(port, "KCSoft.SliMP3.den");
  EXPECT_EQ(plugin.Port(), port);

  plugin.Send("KCSoft.SliMP3.den:kitchen", "xAP-Audio.Transport", "Audio.Transport", {{"Command", "play"}});
  const auto heard = gateway.WaitFor([](const Message& m) { return m.CompareSource("kvo.kvoMusic.sliMP3.hspi"); });
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->GetItem("Audio.Transport", "Command"), "play");
  EXPECT_EQ(heard->msgTarget(), "KCSoft.SliMP3.den:kitchen");

  // A send answers 1 when it went out. The interval goes in as a number and is read back from the
  // heartbeat's own block as the text "30".
  EXPECT_EQ(gateway.Link().sendHeartbeat(30), 1);
  const auto beat = plugin.WaitFor([](const Message& m) { return m.CompareClass("xap-hbeat.alive"); });
  ASSERT_TRUE(beat);
  EXPECT_EQ(beat->msgSource(), "KCSoft.SliMP3.den");
  EXPECT_EQ(beat->GetItem("xap-hbeat", "interval"), "30");
  EXPECT_EQ(beat->msgUID(), "FF0F0F00");
}

// Three bad datagrams go first and a good one last, all from one socket. Hearing the good one
// means the others were dealt with, so the counts below need no sleep.
TEST(UdpLink, DropsDatagramsThatAreNoXapOrTooLongAndGoesOnListening) {
  const std::uint16_t port = test::FreeUdpPort();
  XapPeer listener(port, "listener");
  boost::asio::io_context context;
  boost::asio::ip::udp::socket raw(context, boost::asio::ip::udp::v4());
  const boost::asio::ip::udp::endpoint to(boost::asio::ip::address_v4::loopback(), port);
  raw.send_to(boost::asio::buffer(std::string("hello, not xAP")), to);
  // 38 bytes before the value, 1500 of it and 3 after make 1541, over the limit of 1500.
  raw.send_to(boost::asio::buffer("xap-header\n{\nclass=c\nsource=s\n}\nx\n{\nv=" + std::string(1500, 'y') + "\n}\n"), to);
  // The second block is never closed, so this one is refused by its form and not its size.
  raw.send_to(boost::asio::buffer(std::string("xap-header\n{\nclass=c\nsource=s\n}\nAudio.Query\n{\nQuery=mode\n")), to);
  // A header block alone is a complete message; its source marks the end of the series.
  raw.send_to(boost::asio::buffer(std::string("xap-header\n{\nclass=c\nsource=good\n}\n")), to);

  ASSERT_TRUE(listener.WaitFor([](const Message& m) { return m.CompareSource("good"); }));
  EXPECT_EQ(listener.Heard().size(), 1u);
  // This must be an ASSERT, since the lines below index the list. Entries stand in order of
  // arrival: 1 is the long one, 2 the unclosed one.
  ASSERT_EQ(listener.Dropped().size(), 3u);
  EXPECT_NE(listener.Dropped()[1].find("1500"), std::string::npos);
  EXPECT_NE(listener.Dropped()[2].find("close"), std::string::npos);
}

TEST(UdpLink, StartsOnceAndAnswersMinusOneWhenItCannotStart) {
  const std::uint16_t port = test::FreeUdpPort();
  boost::asio::io_context context;

  UdpLink good(context, port);
  EXPECT_EQ(good.init(), port);
  EXPECT_EQ(good.init(), port);

  // The port itself can be shared with the link above, so the -1 comes from the address.
  UdpLink bad_address(context, port);
  bad_address.SetInterfaceAddress("not an address");
  EXPECT_EQ(bad_address.init(), -1);
  // The text is a valid message; the 0 comes from the link that never started.
  EXPECT_EQ(bad_address.sendXap("xap-header\n{\nclass=c\nsource=s\n}\n"), 0);

  // A program that holds the port without sharing it: the link listens on
  // another port, the same on a second call.
  const std::uint16_t held_port = test::FreeUdpPort();
  // This constructor binds without setting the reuse option, so no other socket can join the port.
  boost::asio::ip::udp::socket holder(context, boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::any(), held_port));
  UdpLink behind(context, held_port);
  const std::int32_t own_port = behind.init();
  // The port that the link falls back to is not fixed, so only its being valid and different is
  // checked.
  EXPECT_GT(own_port, 0);
  EXPECT_NE(own_port, held_port);
  EXPECT_EQ(behind.init(), own_port);

  // Nothing over 1500 bytes leaves.
  EXPECT_EQ(good.sendXap(std::string(1501, 'x')), 0);
}

// A hub holds the xAP port alone: both programs listen behind it, announce
// their own ports in their heartbeats, and hear each other through the hub.
// Heartbeats on the xAP port itself announce no port.
TEST(UdpLink, ProgramsBehindAHubAnnounceTheirPortsAndHearEachOther) {
  const std::uint16_t port = test::FreeUdpPort();
  // The hub has to take the port before the peers are built, or they would bind it themselves and
  // never listen behind it.
  test::XapHub hub(port);
  XapPeer plugin(port, "kvo.kvoMusic.sliMP3.hspi");
  XapPeer gateway(port, "KCSoft.SliMP3.den");
  ASSERT_NE(plugin.Port(), port);
  ASSERT_NE(gateway.Port(), port);
  EXPECT_EQ(plugin.Link().sendHeartbeat(30), 1);
  EXPECT_EQ(gateway.Link().sendHeartbeat(60), 1);
  // The hub learns its clients from the heartbeats, which arrive in their own time, so the set is
  // read only after both are in.
  ASSERT_TRUE(hub.WaitForClients(2));
  EXPECT_EQ(hub.Clients(), (std::set<std::uint16_t>{static_cast<std::uint16_t>(plugin.Port()),
                                                    static_cast<std::uint16_t>(gateway.Port())}));
  // The plugin listens on its own port, so a broadcast to the xAP port reaches it only when the
  // hub passes it on.
  const auto beat = plugin.WaitFor([](const Message& m) { return m.CompareSource("KCSoft.SliMP3.den"); });
  ASSERT_TRUE(beat);
  EXPECT_EQ(beat->GetItem("xap-hbeat", "port"), std::to_string(gateway.Port()));

  plugin.Send("KCSoft.SliMP3.den:kitchen", "xAP-Audio.Transport", "Audio.Transport", {{"Command", "play"}});
  const auto heard = gateway.WaitFor([](const Message& m) { return m.CompareSource("kvo.kvoMusic.sliMP3.hspi"); });
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->GetItem("Audio.Transport", "Command"), "play");

  // A new port without a hub: both peers share it, the heartbeat carries no port item, and GetItem
  // answers "Unknown" for what is missing.
  const std::uint16_t shared_port = test::FreeUdpPort();
  XapPeer sharing(shared_port, "a");
  XapPeer listening(shared_port, "b");
  EXPECT_EQ(sharing.Link().sendHeartbeat(30), 1);
  const auto plain = listening.WaitFor([](const Message& m) { return m.CompareSource("a"); });
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetItem("xap-hbeat", "port"), "Unknown");
}

// A value counts only if the whole text is a usable port: "39x" is not read as 39, and 0 gives the
// default just as an unset variable does. The variable belongs to the whole process, so the test
// ends with it unset.
TEST(UdpLink, PortComesFromTheEnvironment) {
  ::setenv("KVO_XAP_PORT", "40123", 1);
  EXPECT_EQ(PortFromEnvironment(), 40123);
  ::setenv("KVO_XAP_PORT", "0", 1);
  EXPECT_EQ(PortFromEnvironment(), kDefaultPort);
  ::setenv("KVO_XAP_PORT", "39x", 1);
  EXPECT_EQ(PortFromEnvironment(), kDefaultPort);
  ::unsetenv("KVO_XAP_PORT");
  EXPECT_EQ(PortFromEnvironment(), kDefaultPort);
}

}  // namespace
}  // namespace kvo::xap
