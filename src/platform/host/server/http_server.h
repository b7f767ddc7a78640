#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/host/server/http_message.h"

namespace kvo::host {

// The host's HTTP server: Boost.Beast on a thread of its own. Every complete
// request is handed to the handler on a worker thread of its own, so that a
// request the handler holds (waiting on the host thread) never keeps the
// server from reading the next one; the answer is written when the handler
// returns. Bodies are limited to 8 MiB, idle connections to 60 s.
class HttpServer {
 public:
  // Called on a worker thread; must not throw.
  using Handler = std::function<HttpAnswer(const HttpRequest&)>;

  // Binds and listens (port 0: any free port). Throws std::runtime_error
  // "cannot listen on ADDR:PORT: reason" when that fails.
  HttpServer(const std::string& address, unsigned short port, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The address and port actually bound.
  std::string Address() const;
  unsigned short Port() const;

  // Starts serving on the server's thread.
  void Start();
  // Stops accepting, closes the connections and joins the server's thread
  // and the workers (whose handler calls must end: stop the host loop first).
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kvo::host
