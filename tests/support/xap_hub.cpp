/*
 * Relays datagrams between test programs on one machine. A single thread runs the socket: each
 * receive ends in Forward, which first learns the port from a local heartbeat and then sends the
 * datagram to the known ports, after which the next receive starts. The set of ports is the state
 * shared with the test's thread, which reads it through Clients and WaitForClients.
 */
#include "support/xap_hub.h"

#include <array>
#include <charconv>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "common/asio.h"
#include "support/eventually.h"

namespace kvo::test {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

// The port a heartbeat announces: its "port=" line; nothing without one.
std::optional<std::uint16_t> AnnouncedPort(std::string_view text) {
  if (text.find("xap-hbeat") == std::string_view::npos) return std::nullopt;
  const std::size_t at = text.find("\nport=");
  if (at == std::string_view::npos) return std::nullopt;
  // Skips the six characters of the line break and "port=". In "\nport=50001\n" the number ends at
  // the next line break and gives 50001; 70000 does not fit 16 bits and gives nothing.
  const std::string_view value = text.substr(at + 6);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (error != std::errc() || port == 0) return std::nullopt;
  return port;
}

}  // namespace

struct XapHub::Impl {
  explicit Impl(std::uint16_t port) : socket(context) {
    socket.open(udp::v4());  // no address reuse: the port is the hub's alone
    socket.bind(udp::endpoint(asio::ip::address_v4::any(), port));
  }

  void Receive() {
    socket.async_receive_from(asio::buffer(buffer), from, [this](const boost::system::error_code& error, std::size_t size) {
      // Closing the socket ends the chain here; with no receive pending, run() returns and the
      // thread can be joined.
      if (error == asio::error::operation_aborted) return;
      if (!error) Forward(std::string_view(buffer.data(), size));
      // Buffer and sender are shared by all receives, so the next one starts only after Forward
      // has finished with them.
      Receive();
    });
  }

  void Forward(std::string_view text) {
    if (from.address().is_loopback()) {
      if (const std::optional<std::uint16_t> port = AnnouncedPort(text)) {
        const std::lock_guard lock(mutex);
        clients.insert(*port);
      }
    }
    std::set<std::uint16_t> targets;
    {
      // Copied so that the lock is not held while sending.
      const std::lock_guard lock(mutex);
      targets = clients;
    }
    for (const std::uint16_t port : targets) {
      boost::system::error_code ignored;
      socket.send_to(asio::buffer(text), udp::endpoint(asio::ip::address_v4::loopback(), port), 0, ignored);
    }
  }

  asio::io_context context;
  udp::socket socket;
  udp::endpoint from;
  std::array<char, 2048> buffer{};
  mutable std::mutex mutex;
  std::set<std::uint16_t> clients;  // protected by `mutex`
  std::thread thread;
};

XapHub::XapHub(std::uint16_t port) {
  try {
    impl_ = std::make_unique<Impl>(port);
  } catch (const std::exception& error) {
    throw std::runtime_error("the test's xAP hub cannot hold port " + std::to_string(port) + ": " + error.what());
  }
  impl_->Receive();
  impl_->thread = std::thread([this] { impl_->context.run(); });
}

XapHub::~XapHub() {
  // Closed on the hub's own thread, because the socket is in use there.
  asio::post(impl_->context, [this] {
    boost::system::error_code ignored;
    impl_->socket.close(ignored);
  });
  impl_->thread.join();
}

std::set<std::uint16_t> XapHub::Clients() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->clients;
}

bool XapHub::WaitForClients(std::size_t count, int seconds) const {
  return Eventually([&] { return Clients().size() >= count; }, std::chrono::seconds(seconds),
                    std::chrono::milliseconds(20));
}

}  // namespace kvo::test
