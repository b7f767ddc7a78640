// kvoMusicServer under clients that hold what they can: connections past the
// limit, unfinished frames too large in all or waiting too long, junk and
// refusals that would fill the log, memory that stays after they leave.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "remote_protocol/remote_protocol.h"
#include "server_peer.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/sanitizer_build.h"

namespace kvo::remote {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Client;
using test::Eventually;
using test::ServerProcess;

const std::string S(1, kSTX), E(1, kETX), T(1, kEOT);

std::string Ping(int slot, int counter) { return SlotFrame(slot, std::to_string(counter)); }

// At the limit a new connection is served: the one idle longest makes room,
// one that never sent a whole frame before one that did.
TEST(KvoMusicServerLimits, ConnectionPastTheLimitClosesTheOneIdleLongest) {
  ServerProcess server({"--port", "0", "--max-connections", "3"});
  ASSERT_GT(server.Port(), 0);
  Client served(server.Port());
  served.Send(Ping(1, 1));
  ASSERT_EQ(served.Receive(1), Ping(1, 1));
  std::this_thread::sleep_for(50ms);
  Client silent(server.Port());
  std::this_thread::sleep_for(50ms);
  Client busy(server.Port());
  busy.Send(Ping(1, 2));
  ASSERT_EQ(busy.Receive(1), Ping(1, 2));

  Client late(server.Port());
  late.Send(Ping(2, 2));
  EXPECT_EQ(late.Receive(1), Ping(2, 2));
  EXPECT_TRUE(silent.WaitClosed());
  EXPECT_TRUE(server.WaitForLog("Connections at the limit of 3: the one idle longest, from 127.0.0.1, closed for a new one"));
  for (Client* client : {&served, &busy}) {
    client->Send(Ping(3, 3));
    EXPECT_EQ(client->Receive(1), Ping(3, 3));
  }
  // A crowd of silent connections pushes out its own; the server never holds
  // more than its limit, and a newcomer is served.
  std::vector<std::unique_ptr<Client>> crowd;
  for (int i = 0; i < 12; ++i) crowd.push_back(std::make_unique<Client>(server.Port()));
  Client last(server.Port());
  last.Send(Ping(4, 4));
  EXPECT_EQ(last.Receive(1), Ping(4, 4));
  int open = 0;
  for (const auto& client : crowd) open += client->WaitClosed(200ms) ? 0 : 1;
  EXPECT_EQ(open, 0);
  for (Client* client : {&served, &busy}) {
    client->Send(Ping(5, 5));
    EXPECT_EQ(client->Receive(1), Ping(5, 5));
  }
  EXPECT_TRUE(late.WaitClosed(200ms));
}

// Past the bytes held in all, the connection holding the most is closed;
// the others go on.
TEST(KvoMusicServerLimits, BuffersPastTheLimitCloseTheLargestHolder) {
  ServerProcess server({"--port", "0", "--max-buffered", "300000"});
  ASSERT_GT(server.Port(), 0);
  Client large(server.Port());
  Client small(server.Port());
  large.Send(S + std::string(199'999, 'a'));
  ASSERT_TRUE(server.WaitForLog("Connection request id 2 from 127.0.0.1"));
  std::this_thread::sleep_for(100ms);
  small.Send(S + std::string(149'999, 'b'));
  EXPECT_TRUE(large.WaitClosed());
  EXPECT_TRUE(server.WaitForLog("Buffers over 300000 bytes in all: the 200000 bytes held for 127.0.0.1 dropped"));
  // What the closed connection sent is logged, cut, before it closes.
  EXPECT_TRUE(server.LogHas("Received: <" + std::string(1023, 'a') + "... (200000 bytes) from 127.0.0.1(1)"));
  small.Send(E);
  EXPECT_EQ(small.Receive(1, 5s), S + std::string(149'999, 'b') + E);
}

// An unfinished frame may wait so long from its start, however slowly its
// bytes trickle in; a connection without one may stay idle.
TEST(KvoMusicServerLimits, UnfinishedFrameThatWaitsTooLongClosesItsConnection) {
  ServerProcess server({"--port", "0", "--frame-wait", "1"});
  ASSERT_GT(server.Port(), 0);
  Client idle(server.Port());
  Client waiting(server.Port());
  Client trickling(server.Port());
  waiting.Send(S + "1" + T);
  trickling.Send(S);
  // A byte every 100 ms: a time-out counted from the last byte would never end it.
  EXPECT_TRUE(Eventually(
      [&] {
        try {
          trickling.Send("x");
        } catch (const std::runtime_error&) {
          return true;
        }
        return trickling.WaitClosed(100ms);
      },
      5s, 0ms));
  EXPECT_TRUE(waiting.WaitClosed());
  EXPECT_TRUE(server.WaitForLog("No frame end within 1 s from 127.0.0.1: frame dropped"));
  EXPECT_TRUE(server.LogHas("Received: <1| from 127.0.0.1(2)"));
  // The idle connection was not timed.
  EXPECT_FALSE(idle.WaitClosed(200ms));
  idle.Send(Ping(5, 5));
  EXPECT_EQ(idle.Receive(1), Ping(5, 5));
}

// Memory the unfinished frames took goes back to the system once their
// connections close.
TEST(KvoMusicServerLimits, MemoryOfClosedConnectionsIsGivenBack) {
  if (test::kSanitizerAllocator) GTEST_SKIP() << "a sanitizer's allocator keeps freed memory";
  ServerProcess server({"--port", "0"});
  ASSERT_GT(server.Port(), 0);
  Client probe(server.Port());
  probe.Send(Ping(1, 1));
  ASSERT_EQ(probe.Receive(1), Ping(1, 1));
  const std::size_t before = server.ResidentBytes();
  constexpr int kClients = 24;
  {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<Client>(server.Port()));
      clients.back()->Send(S + std::string(kMaxFrameBytes - 4096, 'a'));
    }
    // The server has read them when it holds them.
    const std::size_t held = before + kClients * (kMaxFrameBytes / 2);
    ASSERT_TRUE(Eventually([&] { return server.ResidentBytes() > held; }, 10s, 50ms))
        << server.ResidentBytes() << " bytes, " << held << " expected";
  }
  std::size_t after = 0;
  EXPECT_TRUE(Eventually(
      [&] {
        after = server.ResidentBytes();
        return after <= before + 8 * kMaxFrameBytes;
      },
      5s, 100ms))
      << "before " << before << ", after " << after;
}

// Junk is said once a connection, a frame written a byte at a time once,
// a refused address once a minute; the file moves to one previous file at
// its limit and keeps its line form.
TEST(KvoMusicServerLimits, LogSaysRepeatsOnceAndStaysWithinItsBound) {
  {
    ServerProcess server({"--port", "0", "--allow", "127.0.0.2"});
    ASSERT_GT(server.Port(), 0);
    for (int i = 0; i < 20; ++i) {
      Client stranger(server.Port());
      stranger.WaitClosed();
    }
    Client friendly(server.Port(), "127.0.0.2");
    friendly.Send("junk");
    ASSERT_TRUE(server.WaitForLog("Received: junk from 127.0.0.2(1)"));
    for (int i = 0; i < 50; ++i) friendly.Send("more junk");
    std::this_thread::sleep_for(200ms);  // the frame below arrives apart from the junk
    for (const char c : S + "7" + T + "8" + E) friendly.Send(std::string(1, c));
    EXPECT_EQ(friendly.Receive(1), Ping(7, 8));
    Client second(server.Port(), "127.0.0.2");
    second.Send("junk");
    ASSERT_TRUE(server.WaitForLog("Received: junk from 127.0.0.2(2)"));
    EXPECT_EQ(server.LogCount("Connection refused: 127.0.0.1 is not on the allow-list"), 1u);
    EXPECT_EQ(server.LogCount("Received: junk from 127.0.0.2(1)"), 1u);
    EXPECT_EQ(server.LogCount("Received: <7|8> from 127.0.0.2(1)"), 1u);
    std::size_t received = 0;
    for (const std::string& line : server.LogTexts()) received += line.rfind("Received: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(received, 3u);
  }
  {
    ServerProcess server({"--port", "0", "--log-max-bytes", "4000"});
    ASSERT_GT(server.Port(), 0);
    Client client(server.Port());
    for (int i = 0; i < 100; ++i) {
      client.Send(Ping(1, i));
      ASSERT_EQ(client.Receive(1), Ping(1, i));
    }
    EXPECT_TRUE(server.WaitForLog("Sending: 1|99"));
    const fs::path previous = server.LogPath().string() + ".1";
    ASSERT_TRUE(fs::exists(previous));
    EXPECT_LE(fs::file_size(server.LogPath()), 4000u);
    EXPECT_LE(fs::file_size(previous), 4000u);
    const std::vector<std::string> lines = test::SplitLines(test::ReadFile(previous));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
      EXPECT_TRUE(line.size() > 20 && line[4] == '-' && line[10] == ' ' && line[13] == ':') << line;
    }
  }
}

}  // namespace
}  // namespace kvo::remote
