/*
 * Runs one TCP connection at a time per client as a chain of asio callbacks: resolving leads to
 * connecting, connecting to a read that renews itself while the connection stands. Sending writes
 * directly and queues only what the socket does not take at once. Each handler carries a weak
 * pointer to the core and the generation it began in, and Reset raises that number, so stale
 * handlers drop out. There are no locks, so calls and handlers must share the loop's thread.
 */
#include "platform/net/tcp_client.h"

#include <array>

#include "common/asio.h"

namespace kvo::net {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// The most one arrival carries; longer data reaches the owner in several pieces, cut without
// regard to message boundaries.
constexpr std::size_t kReadChunk = 64 * 1024;

// The asio client. Its state lives in a shared core, so that a handler that
// completes after Close() or destruction finds a newer generation (or no core)
// and does nothing.
class AsioTcpClient final : public TcpClient {
 public:
  explicit AsioTcpClient(asio::io_context& context) : core_(std::make_shared<Core>(context)) {
    core_->owner = this;
  }
  ~AsioTcpClient() override {
    // Cleared before Reset, so nothing running later can call into the destroyed client.
    core_->owner = nullptr;
    core_->Reset(SocketState::kClosed);
  }
  AsioTcpClient(const AsioTcpClient&) = delete;
  AsioTcpClient& operator=(const AsioTcpClient&) = delete;

  SocketState State() const noexcept override { return core_->state; }

  void Connect(const std::string& host, std::uint16_t port) override {
    core_->Reset(SocketState::kResolvingHost);
    core_->Resolve(host, port);
  }

  void Close() noexcept override { core_->Reset(SocketState::kClosed); }

  bool SendData(std::string_view bytes) override { return core_->Send(bytes); }

 private:
  struct Core : std::enable_shared_from_this<Core> {
    explicit Core(asio::io_context& context) : resolver(context), socket(context) {}

    // Cancels everything in flight; handlers of the old generation are ignored.
    void Reset(SocketState next) noexcept {
      // Raised before the cancelling: cancelled operations still run their handlers with an error,
      // which would otherwise be reported as a failure of the new connection.
      ++generation;
      resolver.cancel();
      boost::system::error_code ignored;
      socket.close(ignored);
      pending.clear();
      writing = false;
      state = next;
    }

    // Ends the connection with `next` and tells the owner, once per generation.
    void Fail(SocketState next, const std::string& reason) {
      // Reset comes first, so the owner already sees the final state and may call Connect from its
      // handler without that being undone here.
      Reset(next);
      if (owner != nullptr) owner->Ended(reason);
    }

    // A handler's guard: the core still exists and nothing newer started.
    static std::shared_ptr<Core> Current(const std::weak_ptr<Core>& weak, unsigned the_generation) {
      // The returned pointer keeps the core alive for the rest of the handler, even if the owner
      // destroys the client in a callback.
      auto core = weak.lock();
      return core && core->generation == the_generation ? core : nullptr;
    }

    void Resolve(const std::string& host, std::uint16_t port) {
      resolver.async_resolve(host, std::to_string(port),
                             [weak = weak_from_this(), g = generation, host](const boost::system::error_code& error,
                                                                             tcp::resolver::results_type results) {
                               const auto self = Current(weak, g);
                               if (!self) return;
                               if (error) return self->Fail(SocketState::kError, "cannot resolve " + host + ": " + error.message());
                               self->state = SocketState::kConnecting;
                               self->ConnectTo(results);
                             });
    }

    void ConnectTo(const tcp::resolver::results_type& results) {
      asio::async_connect(socket, results,
                          [weak = weak_from_this(), g = generation](const boost::system::error_code& error,
                                                                    const tcp::endpoint&) {
                            const auto self = Current(weak, g);
                            if (!self) return;
                            if (error) return self->Fail(SocketState::kError, "cannot connect: " + error.message());
                            boost::system::error_code ignored;
                            self->socket.set_option(tcp::no_delay(true), ignored);
                            self->state = SocketState::kConnected;
                            // The first read starts before the owner is told: if the owner closes
                            // inside Connected, Reset cancels this read, and no read is started on
                            // a closed socket.
                            self->Read();
                            if (self->owner != nullptr) self->owner->Connected();
                          });
    }

    void Read() {
      socket.async_read_some(asio::buffer(buffer), [weak = weak_from_this(), g = generation](
                                                       const boost::system::error_code& error, std::size_t size) {
        const auto self = Current(weak, g);
        if (!self) return;
        if (error == asio::error::eof) return self->Fail(SocketState::kClosing, "closed by the server");
        if (error) return self->Fail(SocketState::kError, "connection lost: " + error.message());
        if (self->owner != nullptr) self->owner->Arrived(std::string_view(self->buffer.data(), size));
        if (self->generation == g) self->Read();  // the owner may have closed it meanwhile
      });
    }

    bool Send(std::string_view bytes) {
      if (state != SocketState::kConnected) return false;
      if (bytes.empty()) return true;
      // Text must not overtake the write in flight, so it waits in pending.
      if (writing) {
        pending.append(bytes);
        return true;
      }
      // Whatever the connection takes now is written; a connection that takes
      // nothing because it failed takes nothing at all.
      boost::system::error_code error;
      // Without this, write_some could hold up the loop until the socket has room.
      socket.non_blocking(true, error);
      std::size_t taken = 0;
      if (!error) taken = socket.write_some(asio::buffer(bytes.data(), bytes.size()), error);
      if (error && error != asio::error::would_block && error != asio::error::try_again) {
        const std::string reason = "connection lost: " + error.message();
        // The owner hears it after this call returns, not inside it.
        Reset(SocketState::kError);
        // The generation is captured after Reset, so this notice passes the guard unless a Close
        // or Connect comes before it runs, which drops it.
        asio::post(socket.get_executor(), [weak = weak_from_this(), g = generation, reason] {
          const auto self = Current(weak, g);
          if (self && self->owner != nullptr) self->owner->Ended(reason);
        });
        return false;
      }
      // If the socket takes 4 of 10 bytes, the other 6 go to pending and are written in the
      // background; on would_block taken is 0 and the whole text goes there.
      if (taken < bytes.size()) {
        pending.assign(bytes.substr(taken));
        WritePending();
      }
      return true;
    }

    void WritePending() {
      writing = true;
      // async_write refers to in_flight without copying it, so that string must stay unchanged
      // until the handler runs; text sent meanwhile collects in pending and goes out as the next
      // write.
      in_flight = std::move(pending);
      pending.clear();
      asio::async_write(socket, asio::buffer(in_flight),
                        [weak = weak_from_this(), g = generation](const boost::system::error_code& error, std::size_t) {
                          const auto self = Current(weak, g);
                          if (!self) return;
                          self->writing = false;
                          self->in_flight.clear();
                          if (error) return self->Fail(SocketState::kError, "connection lost: " + error.message());
                          if (!self->pending.empty()) self->WritePending();
                        });
    }

    tcp::resolver resolver;
    tcp::socket socket;
    std::array<char, kReadChunk> buffer{};
    std::string pending;    // taken, waiting for the write in flight
    std::string in_flight;  // being written
    bool writing = false;
    unsigned generation = 0;
    SocketState state = SocketState::kClosed;
    AsioTcpClient* owner = nullptr;
  };

  std::shared_ptr<Core> core_;
};

}  // namespace

TcpClientFactory AsioTcpClients(boost::asio::io_context& context) {
  return [&context] { return std::make_unique<AsioTcpClient>(context); };
}

}  // namespace kvo::net
