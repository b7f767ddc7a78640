#pragma once

// The bounds on what clients may hold of the server: connections, bytes of
// unfinished frames in all, and how long an unfinished frame may wait for
// its end. Each connection's own unfinished frame is bounded apart from
// these (remote::kMaxFrameBytes).

#include <chrono>
#include <cstddef>

namespace kvo::server {

struct ConnectionLimits {
  // Connections open at once; one more is closed at its accept.
  std::size_t max_connections = 100;
  // Bytes of unfinished frames held for all connections together; past it,
  // the connection holding the most is closed.
  std::size_t max_buffered_bytes = std::size_t{64} << 20;
  // How long a connection may hold an unfinished frame (from its start)
  // before it is closed.
  std::chrono::seconds frame_wait{30};
};

}  // namespace kvo::server
