#pragma once

// A TCP client connection on the host thread's loop, shaped like a socket
// control: it connects in the background (resolving the name first), reports
// its state as a number, takes outgoing text in one call, and tells its owner
// when text arrives and when the connection ends. Only the owner's handlers
// see events; no handler runs after the client is destroyed or closed.
//
// Thread rule: every member, and every handler, runs on the loop's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace kvo::net {

// The states, numbered as a socket control numbers them.
enum class SocketState : int {
  kClosed = 0,
  kOpen = 1,
  kListening = 2,
  kConnectionPending = 3,
  kResolvingHost = 4,
  kHostResolved = 5,
  kConnecting = 6,
  kConnected = 7,
  kClosing = 8,  // the peer closed the connection
  kError = 9,    // resolving, connecting, reading or writing failed
};

// What a client tells its owner.
struct TcpClientHandlers {
  // The connection stands (state kConnected).
  std::function<void()> connected;
  // Text that arrived, in order.
  std::function<void(std::string_view bytes)> arrival;
  // The connection attempt or the connection ended (state kClosing or
  // kError); `reason` says why. Not called for Close().
  std::function<void(const std::string& reason)> ended;
};

class TcpClient {
 public:
  virtual ~TcpClient() = default;

  virtual SocketState State() const noexcept = 0;

  // Closes what is open, then starts connecting to host:port in the
  // background: kResolvingHost, kConnecting, then kConnected or kError.
  virtual void Connect(const std::string& host, std::uint16_t port) = 0;

  // Closes the connection at once; text not yet written is dropped. The state
  // becomes kClosed. Never throws.
  virtual void Close() noexcept = 0;

  // Hands text to the connection. Returns false, and takes nothing, unless
  // the state is kConnected and the connection takes the text; once it
  // returned true the text is the connection's (it is written in order, or
  // lost with the connection).
  virtual bool SendData(std::string_view bytes) = 0;

  void SetHandlers(TcpClientHandlers handlers) { handlers_ = std::move(handlers); }

 protected:
  void Connected() const {
    if (handlers_.connected) handlers_.connected();
  }
  void Arrived(std::string_view bytes) const {
    if (handlers_.arrival) handlers_.arrival(bytes);
  }
  void Ended(const std::string& reason) const {
    if (handlers_.ended) handlers_.ended(reason);
  }

 private:
  TcpClientHandlers handlers_;
};

// Makes clients; the remote link makes one per server computer.
using TcpClientFactory = std::function<std::unique_ptr<TcpClient>()>;

// Clients on the loop of `context` (asio TCP). The context must outlive them.
TcpClientFactory AsioTcpClients(boost::asio::io_context& context);

}  // namespace kvo::net
