#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kvo::test {

LoopbackListener::LoopbackListener(int backlog) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The order matters: getsockname can overwrite address with the real port only after bind has
  // assigned one.
  if (!socket_.IsOpen() || ::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket_.Get(), backlog) != 0 ||
      ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error(std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno));
  }
  port_ = ntohs(address.sin_port);
}

std::string LoopbackListener::Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void LoopbackListener::Shutdown() noexcept { ::shutdown(socket_.Get(), SHUT_RDWR); }

// The temporary listener closes at the end of this statement, after Port() was read; another
// process may take the port before the caller does.
unsigned short FreePort() { return LoopbackListener(1).Port(); }

}  // namespace kvo::test
