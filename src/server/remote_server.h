#pragma once

// The listening socket and the client connections of kvoMusicServer. Each
// connection owns its bounded receive buffer; the frames cut from it go to
// message processing in the order received. Peers not on the allow-list,
// and connections past the limit, are closed at once (and logged once per
// address a minute). The limits bound the connections, the bytes of
// unfinished frames in all and the time a frame may stay unfinished; an idle
// connection holds no buffer. Host thread only (the EventLoop's thread).

#include <memory>
#include <string>
#include <vector>

#include "server/connection_limits.h"

namespace kvo {
class EventLoop;
}

namespace kvo::server {

class MessageProcessor;
struct ServerState;
struct RemoteServerCore;  // remote_server.cpp

class RemoteServer {
 public:
  RemoteServer(EventLoop& loop, ServerState& state, MessageProcessor& processor);
  ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;

  // Binds and listens, then accepts connections from the addresses of
  // `allow` only, within `limits`. Throws std::runtime_error with the reason
  // when an address does not parse or the port cannot be bound.
  void Listen(const std::string& bind_address, unsigned short port, const std::vector<std::string>& allow,
              const ConnectionLimits& limits = {});

  // The bound address and port (the real port after port 0).
  std::string LocalAddress() const;
  unsigned short LocalPort() const;

  // Stops accepting, then closes every connection, the newest first, logging
  // "Connection closed: " for each. Replies already queued are still
  // written; nothing received is processed any more.
  void CloseAll() noexcept;

  // True when no connection is open (after CloseAll: every queued reply went out).
  bool Idle() const noexcept;

 private:
  std::shared_ptr<RemoteServerCore> impl_;
};

}  // namespace kvo::server
