// kvohost's HTTP server on 127.0.0.1 with a handler of the test's own.

#include "kvohost/http/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/eventually.h"
#include "support/http_get.h"

namespace kvo::host {
namespace {

using namespace std::chrono_literals;

HttpAnswer CountFields(const HttpRequest& request) {
  HttpAnswer answer;
  answer.body = std::to_string(request.query.size());
  return answer;
}

std::string Fields(std::size_t count) {
  std::string form;
  for (std::size_t i = 0; i < count; ++i) form += (i == 0 ? "f" : "&f") + std::to_string(i) + "=x";
  return form;
}

TEST(HttpServerTest, FormsOverTheFieldLimitGet413) {
  HttpServer server("127.0.0.1", 0, CountFields, HttpServer::Options{.workers = 2, .max_fields = 100});
  server.Start();
  test::HttpConnection connection(server.Port());
  const struct {
    std::string target;
    std::string form;
    int status;
    std::string body;
  } cases[] = {
      {"/?" + Fields(100), "", 200, "100"},
      {"/?" + Fields(101), "", 413, ""},
      {"/?a=1", Fields(99), 200, "100"},  // the URL's and the form's together
      {"/?a=1&b=2", Fields(99), 413, ""},
      {"/?&&&", "&", 200, "0"},  // empty items are no fields
  };
  for (const auto& c : cases) {
    connection.Send(c.target, c.form);
    const test::HttpReply reply = connection.Receive();
    EXPECT_EQ(reply.status, c.status) << c.target.size() << " " << c.form.size();
    if (c.status == 200) {
      EXPECT_EQ(reply.body, c.body);
    }
  }
}

// The bytes of an answer: status line, the server's and the answer's own
// headers, the connection's fate as the request's version and Connection
// header ask, the length, then the body (none for HEAD); several requests
// sent at once are answered in order on the one connection.
TEST(HttpServerTest, AnswersAreWrittenAsTheRequestAsks) {
  HttpServer server("127.0.0.1", 0, [](const HttpRequest& request) {
    HttpAnswer answer;
    answer.status = request.path == "/missing" ? 404 : 200;
    answer.content_type = "text/plain";
    answer.headers.emplace_back("X-Kind", "test");
    answer.body = "hello" + request.path;
    return answer;
  });
  server.Start();
  const std::string head = "Server: kvohost\r\nContent-Type: text/plain\r\nX-Kind: test\r\n";
  const struct {
    std::string request;
    std::string answer;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK\r\n" + head + "Content-Length: 6\r\n\r\nhello/"},
      {"HEAD / HTTP/1.1\r\nHost: a\r\n\r\n", "HTTP/1.1 200 OK\r\n" + head + "Content-Length: 6\r\n\r\n"},
      {"GET /missing HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 404 Not Found\r\n" + head + "Connection: close\r\nContent-Length: 13\r\n\r\nhello/missing"},
      {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\n" + head + "Content-Length: 6\r\n\r\nhello/"},
      {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
       "HTTP/1.0 200 OK\r\n" + head + "Connection: keep-alive\r\nContent-Length: 6\r\n\r\nhello/"},
      {"GET /a HTTP/1.1\r\nHost: a\r\n\r\nGET /missing HTTP/1.1\r\nHost: a\r\n\r\nGET /bc HTTP/1.1\r\nHost: a\r\n\r\n",
       "HTTP/1.1 200 OK\r\n" + head + "Content-Length: 7\r\n\r\nhello/a" + "HTTP/1.1 404 Not Found\r\n" + head +
           "Content-Length: 13\r\n\r\nhello/missing" + "HTTP/1.1 200 OK\r\n" + head +
           "Content-Length: 8\r\n\r\nhello/bc"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::HttpExchange(server.Port(), c.request), c.answer) << c.request;
}

// A handler that waits does not hold the others: another worker answers.
TEST(HttpServerTest, AWaitingHandlerHoldsOnlyItsWorker) {
  std::atomic<bool> release{false};
  HttpServer server(
      "127.0.0.1", 0,
      [&](const HttpRequest& request) {
        while (request.path == "/wait" && !release) std::this_thread::sleep_for(5ms);
        return CountFields(request);
      },
      HttpServer::Options{.workers = 2});
  server.Start();
  test::HttpConnection waiting(server.Port());
  waiting.Send("/wait");
  test::HttpConnection other(server.Port());
  EXPECT_EQ(other.Get("/?a=1&b=2").body, "2");
  release = true;
  EXPECT_EQ(waiting.Receive().status, 200);
}

// What the quick handler answers never reaches a worker, and what it calls
// slow waits on the workers kept for it, not on the others.
TEST(HttpServerTest, QuickAnswersAndSlowWorkKeepOthersMoving) {
  std::atomic<bool> release{false};
  std::atomic<int> handled{0};
  HttpServer server(
      "127.0.0.1", 0,
      [&](const HttpRequest& request) {
        ++handled;
        while (request.path == "/slow" && !release) std::this_thread::sleep_for(5ms);
        return CountFields(request);
      },
      HttpServer::Options{.workers = 1, .slow_workers = 1, .quick = [](HttpRequest& request) -> HttpServer::Quick {
                            if (request.path != "/quick") return {std::nullopt, request.path == "/slow"};
                            HttpAnswer answer;
                            answer.body = "quick";
                            return {answer};
                          }});
  server.Start();
  test::HttpConnection slow(server.Port());
  slow.Send("/slow");
  test::HttpConnection other(server.Port());
  EXPECT_EQ(other.Get("/quick").body, "quick");
  EXPECT_EQ(other.Get("/?a=1").body, "1");
  EXPECT_EQ(other.Get("/?a=1&b=1").body, "2");
  release = true;
  EXPECT_EQ(slow.Receive().status, 200);
  EXPECT_EQ(handled, 3);
}

// Forwarded requests hold no thread: each is answered when its reply comes,
// in any order and from another thread, while the server answers others; the
// handler of the workers never sees them.
TEST(HttpServerTest, ForwardedRequestsAreAnsweredWhenTheirReplyComes) {
  std::atomic<int> handled{0};
  std::mutex mutex;
  std::vector<std::pair<std::string, HttpServer::Reply>> held;
  HttpServer::Options options{.workers = 1, .slow_workers = 0};
  options.quick = [](HttpRequest& request) -> HttpServer::Quick {
    if (request.path != "/quick") return {};
    HttpAnswer answer;
    answer.body = "quick";
    return {answer};
  };
  options.forward = [&](HttpRequest request, HttpServer::Reply reply) {
    std::lock_guard lock(mutex);
    held.emplace_back(request.path + "?" + std::to_string(request.query.size()), std::move(reply));
  };
  HttpServer server(
      "127.0.0.1", 0,
      [&](const HttpRequest& request) {
        ++handled;
        return CountFields(request);
      },
      options);
  server.Start();
  constexpr int kWaiting = 5;
  std::vector<std::unique_ptr<test::HttpConnection>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    waiting.push_back(std::make_unique<test::HttpConnection>(server.Port()));
    waiting.back()->Send("/page" + std::to_string(i) + "?a=1&b=2");
  }
  ASSERT_TRUE(test::Eventually(
      [&] {
        std::lock_guard lock(mutex);
        return held.size() == kWaiting;
      },
      5s));
  test::HttpConnection other(server.Port());
  EXPECT_EQ(other.Get("/quick").body, "quick");
  EXPECT_TRUE(waiting.front()->Silent(100));

  std::thread answering([&] {
    std::lock_guard lock(mutex);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      HttpAnswer answer;
      answer.body = it->first;
      it->second(std::move(answer));
    }
  });
  answering.join();
  ASSERT_EQ(held.size(), static_cast<std::size_t>(kWaiting));
  for (int i = 0; i < kWaiting; ++i) {
    const test::HttpReply reply = waiting[i]->Receive();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "/page" + std::to_string(i) + "?2");
    // The connection stays open for the next request.
    waiting[i]->Send("/quick");
    EXPECT_EQ(waiting[i]->Receive().body, "quick");
  }
  EXPECT_EQ(handled, 0);
  // A reply, given or not, is gone before the server is.
  held.clear();
}

}  // namespace
}  // namespace kvo::host
