// kvohost's HTTP server against clients that hold its connections or send
// what it cannot take, on 127.0.0.1 and 127.0.0.2 (a second computer).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kvohost/http/http_server.h"
#include "support/eventually.h"
#include "support/http_get.h"

namespace kvo::host {
namespace {

using namespace std::chrono_literals;

HttpAnswer Hello(const HttpRequest& request) {
  HttpAnswer answer;
  answer.body = "hello" + request.path;
  return answer;
}

// What the server cannot read is answered with the status HTTP gives it,
// and the connection is closed; heads and URLs just under the limits pass.
TEST(HttpServerLimitsTest, UnreadableRequestsAreAnsweredThenClosed) {
  HttpServer server("127.0.0.1", 0, Hello);
  server.Start();
  std::string many_fields;
  for (int i = 0; i < 200; ++i) many_fields += "X-Field-" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
  const struct {
    std::string request;
    std::string status_line;
  } cases[] = {
      {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
      {"GET /" + std::string(9000, 'a'), "HTTP/1.1 414 URI Too Long"},  // a line that never ends
      {"GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(9000, 'b') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"GET / HTTP/1.1\r\nHost: a\r\n" + many_fields + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"BLAH\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/9.x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: many\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /" + std::string(7000, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK"},
      {"GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(8000, 'b') + "\r\n\r\n", "HTTP/1.1 200 OK"},
      // One Host, of a name and a port (ParseHostHeader): two could name two
      // sites to two readers.
      {"GET / HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\nHost: localhost:80@evil.example\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\nHost: \t localhost:8080 \r\n\r\n", "HTTP/1.1 200 OK"},  // blanks around a field
      {"GET / HTTP/1.1\r\nHost: localhost:65536\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      // The headers that tell whose page made a request, each once: a
      // reader taking the first copy and another taking the last would
      // decide two ways.
      {"GET / HTTP/1.1\r\nHost: a\r\nOrigin: http://a\r\nOrigin: http://evil.example\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\nHost: a\r\nReferer: http://a/\r\nreferer: http://evil.example/\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\nHost: a\r\nSec-Fetch-Site: none\r\nSec-Fetch-Site: cross-site\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\nHost: a\r\nOrigin: http://a\r\nReferer: http://a/\r\nSec-Fetch-Site: none\r\n\r\n",
       "HTTP/1.1 200 OK"},
      // A target that is no path of the site: the site's pages link to the
      // target they were asked for.
      {"GET http://127.0.0.1:8080@evil.example/x HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET evil.example HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"OPTIONS * HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 400 Bad Request"},
  };
  for (const auto& c : cases) {
    const std::string answer = test::HttpExchange(server.Port(), c.request);
    EXPECT_EQ(answer.substr(0, c.status_line.size()), c.status_line) << c.request.substr(0, 60);
    if (c.status_line != "HTTP/1.1 200 OK") {
      EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer.substr(0, 200);
    }
  }
  // After an unreadable request the connection is closed even when the
  // client keeps its side open.
  test::HttpConnection kept(server.Port());
  kept.SendRaw("BLAH\r\n\r\n");
  const test::HttpReply reply = kept.Receive();
  EXPECT_EQ(reply.status, 400);
  EXPECT_TRUE(kept.ClosedByServer(2000));
}

// The body limit of a request's target is decided from its head: a body
// announced longer is refused before a byte of it is read (the client sends
// none here), a chunked one as soon as its chunks pass the limit; bodies
// within it, and of targets the limit leaves to the server, are read whole.
TEST(HttpServerLimitsTest, ABodyOverItsTargetsLimitIsRefusedFromTheHead) {
  std::vector<std::string> asked;  // server thread only, read after the exchanges
  HttpServer::Options options;
  options.body_limit = [&](std::string_view target) -> std::optional<std::uint64_t> {
    asked.emplace_back(target);
    if (target.starts_with("/short")) return 100;
    if (target.starts_with("/huge")) return 64 * 1024 * 1024;  // no more than the server's own
    return std::nullopt;
  };
  HttpServer server(
      "127.0.0.1", 0,
      [](const HttpRequest& request) {
        HttpAnswer answer;
        answer.body = request.path + " " + std::to_string(request.body.size());
        return answer;
      },
      options);
  server.Start();
  const auto post = [](const std::string& target, const std::string& length, const std::string& body) {
    return "POST " + target + " HTTP/1.1\r\nHost: a\r\nContent-Length: " + length + "\r\n\r\n" + body;
  };
  const auto chunked = [](const std::string& target, std::size_t chunk) {
    const std::string size = chunk == 60 ? "3c" : "28";
    return "POST " + target + " HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n" + size + "\r\n" +
           std::string(chunk, 'c') + "\r\n" + size + "\r\n" + std::string(chunk, 'c') + "\r\n0\r\n\r\n";
  };
  const struct {
    std::string request;
    std::string status_line;
    std::string body;
  } cases[] = {
      {post("/short?Frame=Monitor", "101", ""), "HTTP/1.1 413 Payload Too Large", "Request body too large\n"},
      {post("/short", "8388607", ""), "HTTP/1.1 413 Payload Too Large", "Request body too large\n"},
      {post("/short", "100", std::string(100, 'b')), "HTTP/1.1 200 OK", "/short 100"},
      {chunked("/short", 60), "HTTP/1.1 413 Payload Too Large", "Request body too large\n"},
      {chunked("/short", 40), "HTTP/1.1 200 OK", "/short 80"},
      {post("/other", "1000", std::string(1000, 'b')), "HTTP/1.1 200 OK", "/other 1000"},
      {post("/other", "8388609", ""), "HTTP/1.1 413 Payload Too Large", "Request body too large\n"},
      {post("/huge", "8388609", ""), "HTTP/1.1 413 Payload Too Large", "Request body too large\n"},
      {"GET /short HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK", "/short 0"},
  };
  for (const auto& c : cases) {
    const std::string answer = test::HttpExchange(server.Port(), c.request);
    EXPECT_EQ(answer.substr(0, c.status_line.size()), c.status_line) << c.request.substr(0, 80);
    EXPECT_TRUE(answer.ends_with("\r\n\r\n" + c.body)) << c.request.substr(0, 80) << "\n"
                                                       << answer;
  }
  server.Stop();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), "/short?Frame=Monitor");  // the target as sent
}

// A connection gets a short time for its request head, from its opening or
// from the first byte of a later request; between requests a kept
// connection may wait the longer idle time.
TEST(HttpServerLimitsTest, ARequestHeadHasAShortDeadline) {
  HttpServer server("127.0.0.1", 0, Hello, HttpServer::Options{.head_timeout = 400ms, .idle_timeout = 10s});
  server.Start();

  test::HttpConnection silent(server.Port());
  EXPECT_TRUE(silent.ClosedByServer(3000));

  // One header line every 100 ms: each byte comes in time, the head does not.
  test::HttpConnection trickling(server.Port());
  trickling.SendRaw("GET / HTTP/1.1\r\n");
  bool closed = false;
  for (int i = 0; i < 40 && !closed; ++i) {
    trickling.SendRaw("X-" + std::to_string(i) + ": a\r\n");
    closed = trickling.ClosedByServer(100);
  }
  EXPECT_TRUE(closed);

  test::HttpConnection kept(server.Port());
  ASSERT_EQ(kept.Get("/a").body, "hello/a");
  EXPECT_TRUE(kept.Silent(1200));  // well past the head's time: still open
  EXPECT_EQ(kept.Get("/b").body, "hello/b");

  // A later request that starts and stalls is closed like a first one.
  test::HttpConnection stalled(server.Port());
  ASSERT_EQ(stalled.Get("/a").status, 200);
  stalled.SendRaw("GET /b HTTP/1.1\r\n");
  EXPECT_TRUE(stalled.ClosedByServer(3000));
}

// A request's body has the idle time from its head, however its bytes
// trickle; a client reading a long answer keeps its connection as long as
// it takes the next bytes in the idle time, and loses it once it stops.
TEST(HttpServerLimitsTest, ABodyHasTheIdleTimeAndAReaderAsLongAsItReads) {
  const std::string long_answer(8 * 1024 * 1024, 'x');
  HttpServer server(
      "127.0.0.1", 0,
      [&](const HttpRequest& request) {
        HttpAnswer answer = Hello(request);
        if (request.path == "/long") answer.body = long_answer;
        return answer;
      },
      HttpServer::Options{.head_timeout = 300ms, .idle_timeout = 1s});
  server.Start();

  test::HttpConnection trickling(server.Port());
  trickling.SendRaw("POST /form HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n");
  bool closed = false;
  int sent = 0;
  for (; sent < 60 && !closed; ++sent) {
    trickling.SendRaw("b");
    closed = trickling.ClosedByServer(100);
  }
  EXPECT_TRUE(closed);
  EXPECT_GE(sent, 5) << "closed within the head's time";

  // A reader with a small window takes 256 KiB every 100 ms: 3 s in all.
  test::SlowReader reader(server.Port(), "/long");
  std::size_t got = 0;
  for (std::size_t piece = 1; piece > 0 && got <= long_answer.size(); got += piece) {
    piece = reader.Read(256 * 1024);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GT(got, long_answer.size()) << "the answer was cut after " << got << " bytes";

  // One that stops reading: once the server gave up on it, what it had
  // handed to its socket comes, then the end.
  test::SlowReader stopped(server.Port(), "/long");
  ASSERT_TRUE(test::Eventually([&] { return stopped.ServerEndClosed(); }, 10s, 50ms));
  std::size_t before_the_end = 0;
  for (std::size_t piece = 1; piece > 0; before_the_end += piece) piece = stopped.Read(1024 * 1024);
  EXPECT_LT(before_the_end, long_answer.size());
}

// At the cap a new connection takes the place of the kept connection that
// has been idle longest; connections in the middle of a request stay.
TEST(HttpServerLimitsTest, AtTheCapTheOldestIdleConnectionMakesRoom) {
  HttpServer server("127.0.0.1", 0, Hello, HttpServer::Options{.max_connections = 3});
  server.Start();
  test::HttpConnection oldest(server.Port());
  ASSERT_EQ(oldest.Get("/1").status, 200);
  std::this_thread::sleep_for(20ms);
  test::HttpConnection newer(server.Port());
  ASSERT_EQ(newer.Get("/2").status, 200);
  test::HttpConnection starting(server.Port());  // within its head's time
  starting.SendRaw("GET /3 HTTP/1.1\r\n");

  test::HttpConnection first_newcomer(server.Port());
  EXPECT_EQ(first_newcomer.Get("/4").body, "hello/4");
  EXPECT_TRUE(oldest.ClosedByServer(2000));
  test::HttpConnection second_newcomer(server.Port());
  EXPECT_EQ(second_newcomer.Get("/5").body, "hello/5");
  EXPECT_TRUE(newer.ClosedByServer(2000));
  starting.SendRaw("Host: a\r\n\r\n");
  EXPECT_EQ(starting.Receive().body, "hello/3");
}

// One address holds a bounded share of the connections: beyond it its new
// connections are closed at once, and another computer is still served.
TEST(HttpServerLimitsTest, OneAddressHoldsABoundedShare) {
  HttpServer server("127.0.0.1", 0, Hello,
                    HttpServer::Options{.max_connections = 10, .max_connections_per_address = 3});
  server.Start();
  std::vector<std::unique_ptr<test::HttpConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<test::HttpConnection>(server.Port(), "127.0.0.2"));
    ASSERT_TRUE(held.back()->Connected());
    held.back()->SendRaw("GET / HTTP/1.1\r\n");  // never finished
  }
  test::HttpConnection beyond(server.Port(), "127.0.0.2");
  EXPECT_TRUE(beyond.ClosedByServer(2000));
  test::HttpConnection other(server.Port());
  EXPECT_EQ(other.Get("/x").body, "hello/x");
  // A place given back can be taken again.
  held.pop_back();
  EXPECT_TRUE(test::Eventually(
      [&] {
        test::HttpConnection again(server.Port(), "127.0.0.2");
        return again.Get("/y").body == "hello/y";
      },
      2s, 20ms));
}

// A few addresses that open connections as fast as they can, and never
// finish a request, cannot fill the cap: each holds no more than the places
// still free, so another computer is served at once; the connections they
// hold meanwhile keep their head's time.
TEST(HttpServerLimitsTest, AFewAddressesCannotFillTheCap) {
  HttpServer server("127.0.0.1", 0, Hello,
                    HttpServer::Options{.max_connections = 60, .head_timeout = 60s, .idle_timeout = 60s});
  server.Start();
  std::vector<std::unique_ptr<test::HttpConnection>> storm;
  for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    for (int i = 0; i < 60; ++i) {
      storm.push_back(std::make_unique<test::HttpConnection>(server.Port(), address));
      storm.back()->SendRaw("GET / HTTP/1.1\r\n");
    }
  }
  test::HttpConnection other(server.Port());
  other.Send("/x");
  ASSERT_FALSE(other.Silent(5000)) << "another computer locked out";
  EXPECT_EQ(other.Receive().body, "hello/x");
  // Those closed were refused when accepted; those kept are many, and wait.
  std::size_t held = 0;
  for (auto& connection : storm) held += connection->ClosedByServer(200) ? 0 : 1;
  EXPECT_GE(held, 30u);
  EXPECT_LT(held, 60u);
}

// Connections beyond the cap wait in the listen queue while none of those
// open is idle; none is dropped, and the first to turn idle makes room.
TEST(HttpServerLimitsTest, ConnectionsBeyondTheCapWaitWhileNoneIsIdle) {
  std::atomic<bool> release{false};
  HttpServer server(
      "127.0.0.1", 0,
      [&](const HttpRequest& request) {
        while (request.path == "/wait" && !release) std::this_thread::sleep_for(5ms);
        return Hello(request);
      },
      HttpServer::Options{.workers = 1, .max_connections = 2});
  server.Start();
  test::HttpConnection busy(server.Port());
  busy.Send("/wait");
  test::HttpConnection starting(server.Port());
  starting.SendRaw("GET /s HTTP/1.1\r\n");
  test::HttpConnection third(server.Port());  // in the listen queue
  third.Send("/t");
  EXPECT_TRUE(third.Silent(300));
  release = true;
  EXPECT_EQ(busy.Receive().body, "hello/wait");
  EXPECT_EQ(third.Receive().body, "hello/t");
  EXPECT_TRUE(busy.ClosedByServer(2000));
}

// Work queued for the workers is taken address by address: a second
// computer's request does not wait behind everything one computer queued.
TEST(HttpServerLimitsTest, QueuedWorkIsServedAddressByAddress) {
  std::atomic<bool> working{false};
  std::atomic<bool> release{false};
  std::mutex mutex;
  std::vector<std::string> order;
  HttpServer server(
      "127.0.0.1", 0,
      [&](const HttpRequest& request) {
        if (request.path == "/first") working = true;
        while (request.path == "/first" && !release) std::this_thread::sleep_for(5ms);
        std::lock_guard lock(mutex);
        order.push_back(request.remote_address);
        return Hello(request);
      },
      HttpServer::Options{.workers = 1,
                          .slow_workers = 1,
                          .quick = [](HttpRequest&) -> HttpServer::Quick { return {std::nullopt, true}; }});
  server.Start();
  // True once the server holds `count` requests queued for its worker.
  const auto queued = [&](std::size_t count) {
    return test::Eventually([&] { return server.QueuedRequests() == count; }, 5s, 5ms);
  };
  std::vector<std::unique_ptr<test::HttpConnection>> crowd;
  crowd.push_back(std::make_unique<test::HttpConnection>(server.Port(), "127.0.0.2"));
  crowd.back()->Send("/first");
  ASSERT_TRUE(test::Eventually([&] { return working.load(); }, 5s, 5ms));  // the worker holds the first request
  for (int i = 0; i < 6; ++i) {
    crowd.push_back(std::make_unique<test::HttpConnection>(server.Port(), "127.0.0.2"));
    crowd.back()->Send("/more");
  }
  ASSERT_TRUE(queued(6));
  test::HttpConnection other(server.Port());
  other.Send("/other");
  ASSERT_TRUE(queued(7));
  release = true;
  EXPECT_EQ(other.Receive().status, 200);
  for (auto& connection : crowd) EXPECT_EQ(connection->Receive().status, 200);
  std::lock_guard lock(mutex);
  ASSERT_EQ(order.size(), 8u);
  const auto other_turn = std::find(order.begin(), order.end(), "127.0.0.1") - order.begin();
  EXPECT_LE(other_turn, 2) << "served " << other_turn << "th";
}

}  // namespace
}  // namespace kvo::host
