#pragma once

#include <string>

#include "common/file_descriptor.h"

namespace kvo::test {

// A TCP socket listening on 127.0.0.1 at a port the system picked, closed
// with the object. Throws std::runtime_error when it cannot listen.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 16);

  int Fd() const noexcept { return socket_.Get(); }
  unsigned short Port() const noexcept { return port_; }
  // "http://127.0.0.1:PORT/".
  std::string Base() const;
  // Shuts the socket down, so that an accept waiting on it returns at once.
  void Shutdown() noexcept;

 private:
  FileDescriptor socket_;
  unsigned short port_ = 0;
};

// A port that was free a moment ago: one a listener had, now closed.
unsigned short FreePort();

}  // namespace kvo::test
