#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvohost/http/http_message.h"

namespace kvo::host {

// The host's HTTP server: Boost.Beast on an event loop of its own thread,
// with keep-alive and no thread per connection. Each complete request goes to
// a small fixed pool of worker threads, which decode it (URL and form fields)
// and call the handler; the answer is written from the loop when the handler
// returns. A handler may block (waiting on the host thread) without keeping
// the server from reading and answering other connections, as long as a
// worker is free. With a forward set, the requests that need no worker are
// handed on from the server's thread instead, and answered when their reply
// comes, so that no thread waits for them. Work queued for the workers is
// taken client address by client address (FairQueue).
//
// What a client may hold: a request head of 8 KiB (beyond: 431, a longer
// request line 414, a head that cannot be parsed, that does not name its
// site by one Host header of a name and a port, whose target is no path
// beginning with "/", or that sends Origin, Referer or Sec-Fetch-Site twice
// 400, each answered and then the connection closed), a body of 8 MiB or what the body limit allows the
// request's target (413, answered from the head, before the body is read);
// a request head must arrive
// within the head time of the connection's opening or of the first byte of
// a later request, while a kept connection may wait the idle time for its
// next request, a body the idle time from its head, and a client reading its
// answer the idle time for each next piece. At the cap a connection waiting
// in the listen queue takes the place of the kept connection idle longest
// (the only ones that make room). One address holds at most its share of the
// connections, and never more than the places still free, so that a few
// addresses cannot fill the cap (those beyond are closed when accepted). The
// cap stays within the process's limit of open files, each connection
// counted with a file it may send; after a failed accept the server waits a
// moment before the next.
class HttpServer {
 public:
  // Called on a worker thread with the request decoded, which it may keep
  // or move on (it is the handler's); must not throw.
  using Handler = std::function<HttpAnswer(HttpRequest request)>;
  // What the quick handler makes of a request: its answer, or the request
  // passed on to a worker (`slow`: to one kept for slow work).
  struct Quick {
    std::optional<HttpAnswer> answer;
    bool slow = false;
  };
  // Called on the server's own thread with a decoded request whose body is
  // small, before any worker: answers what takes neither a wait nor slow
  // work (a file, a remembered login), and may note on the request what it
  // found for the worker. Must not throw.
  using QuickHandler = std::function<Quick(HttpRequest&)>;
  // Gives a forwarded request its answer: called once, from any thread,
  // before the server stops; never kept past the server's life (it holds
  // the connection).
  using Reply = std::function<void(HttpAnswer)>;
  // Called on the server's own thread with a decoded request the quick
  // handler passed on (neither answered nor slow): hands it to another
  // thread, which answers through `reply`. Must not throw.
  using Forward = std::function<void(HttpRequest&& request, Reply&& reply)>;
  // Called on the server's own thread once a request's head is in, with its
  // target as sent (path and query): the most bytes its body may hold, or
  // nullopt for the server's own limit (8 MiB, which a larger answer does
  // not raise). Must not throw.
  using BodyLimit = std::function<std::optional<std::uint64_t>(std::string_view target)>;

  struct Options {
    // Threads that call the handler: as many requests run at once.
    std::size_t workers = 3;
    // Threads kept for what the quick handler calls slow (a password to
    // check), so that other requests never queue behind it.
    std::size_t slow_workers = 2;
    // Open connections at most; further ones wait in the listen queue until
    // one closes or an idle kept connection makes room. Lowered at Start to
    // what the limit of open files holds, two descriptors a connection.
    std::size_t max_connections = 512;
    // Open connections of one client address at most.
    std::size_t max_connections_per_address = 128;
    // Time for a request head to arrive whole.
    std::chrono::milliseconds head_timeout = std::chrono::seconds(10);
    // Time a kept connection waits for its next request, and a request's body
    // or a client reading its answer for their next bytes.
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(60);
    // Fields of the URL and a form body together; a request with more gets 413.
    std::size_t max_fields = 10000;
    // Optional: answers what it can before any worker.
    QuickHandler quick = nullptr;
    // Optional, with `quick`: hands on what the quick handler passed on and
    // did not call slow (without one, a worker takes it).
    Forward forward = nullptr;
    // Optional: the body limit by target (without one, the server's own).
    BodyLimit body_limit = nullptr;
    // Descriptors the server's thread waits for beside its connections
    // (the quick handler's change notifications): each time one is
    // readable, its `readable` runs on that thread, before the requests
    // read in the same wake, and must take what made it readable (else it
    // runs again at once). The server waits on a copy of its own, made as
    // the server is made.
    struct Watched {
      int descriptor = -1;
      std::function<void()> readable;
    };
    std::vector<Watched> watched = {};
  };

  // Binds and listens (port 0: any free port). Throws std::runtime_error
  // "cannot listen on ADDR:PORT: reason" when that fails.
  HttpServer(const std::string& address, unsigned short port, Handler handler);
  HttpServer(const std::string& address, unsigned short port, Handler handler, const Options& options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The address and port actually bound.
  std::string Address() const;
  unsigned short Port() const;
  // The most open connections: as the options asked, or after Start fewer
  // when the limit of open files holds no more.
  std::size_t MaxConnections() const;

  // Starts serving on the server's thread and its workers.
  void Start();
  // Stops accepting, closes the connections and joins the server's thread
  // and the workers (whose handler calls must end: stop the host loop first).
  void Stop();

  // ---- For tests.
  // The requests waiting for a worker, of either kind.
  std::size_t QueuedRequests() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // shared with the replies of forwarded requests, which may outlive the server
};

}  // namespace kvo::host
