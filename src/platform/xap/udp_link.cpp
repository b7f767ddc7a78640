/*
 * Carries xAP text over two UDP sockets: one listens, the other broadcasts. init() opens both and
 * starts a chain of asynchronous receives, in which a completed receive hands its datagram to
 * Handle and then starts the next. Handle filters by sender network and size, then passes the text
 * to Link::Deliver, or the reason for a drop to Link::Dropped. The sockets live in a shared Impl
 * that pending receives refer to only weakly, so destroying the link ends the chain.
 */
#include "platform/xap/udp_link.h"

#include <array>

#include "common/asio.h"
#include "common/text.h"
#include "platform/xap/local_networks.h"
#include "platform/xap/xap_message.h"

namespace kvo::xap {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

// An address property: "Default" (or nothing) gives `fallback`. Throws when
// it is no IPv4 address.
asio::ip::address_v4 AddressOf(const std::string& text, asio::ip::address_v4 fallback) {
  if (text.empty() || EqualsNoCase(text, kDefaultAddress)) return fallback;
  return asio::ip::make_address_v4(text);
}

}  // namespace

struct UdpLink::Impl : std::enable_shared_from_this<UdpLink::Impl> {
  Impl(asio::io_context& context, std::uint16_t port) : receiver(context), sender(context), port(port) {}

  void Receive() {
    receiver.async_receive_from(asio::buffer(buffer), from,
                                [weak = weak_from_this()](const boost::system::error_code& error, std::size_t size) {
                                  const auto self = weak.lock();
                                  // Closing the socket completes the pending receive with
                                  // operation_aborted; the other two tests cover a completion that
                                  // was already queued when the link went away. Other errors skip
                                  // Handle but keep the chain running.
                                  if (error == asio::error::operation_aborted || !self || !self->receiver.is_open()) {
                                    return;
                                  }
                                  if (!error) self->Handle(size);
                                  self->Receive();
                                });
  }

  void Handle(std::size_t size) {
    if (!from.address().is_v4() || !IsOnLocalNetwork(from.address().to_v4().to_uint())) {
      drop("a datagram from " + from.address().to_string() + ", outside this computer's networks");
      return;
    }
    // The buffer holds 1501 bytes, so a 2000-byte datagram arrives cut to 1501 and is still
    // recognised as too long, while one of exactly 1500 passes.
    if (size > kMaxMessageSize) {
      drop("a datagram of more than 1500 bytes from " + from.address().to_string());
      return;
    }
    deliver(std::string_view(buffer.data(), size));
  }

  std::int32_t Send(const std::string& text) {
    if (!sender.is_open() || text.size() > kMaxMessageSize) return 0;
    boost::system::error_code error;
    sender.send_to(asio::buffer(text), target, 0, error);
    return error ? 0 : 1;
  }

  udp::socket receiver;
  udp::socket sender;
  udp::endpoint target;
  udp::endpoint from;
  // One byte more than a message may have, to tell a longer datagram.
  std::array<char, kMaxMessageSize + 1> buffer{};
  std::uint16_t port;
  std::int32_t started_port = 0;
  std::function<void(std::string_view)> deliver;
  std::function<void(const std::string&)> drop;
};

UdpLink::UdpLink(boost::asio::io_context& context, std::uint16_t port)
    : impl_(std::make_shared<Impl>(context, port)) {
  impl_->deliver = [this](std::string_view text) { Deliver(text); };
  impl_->drop = [this](const std::string& reason) { Dropped(reason); };
}

UdpLink::~UdpLink() {
  boost::system::error_code ignored;
  impl_->receiver.close(ignored);
  impl_->sender.close(ignored);
  // These callbacks capture the link itself, so they are dropped with it in case Impl outlives it.
  impl_->deliver = nullptr;
  impl_->drop = nullptr;
}

std::int32_t UdpLink::init() {
  // Only a successful start sets started_port, so a call after a failure tries again from closed
  // sockets.
  if (impl_->started_port > 0) return impl_->started_port;
  try {
    const asio::ip::address_v4 from = AddressOf(interfaceaddress(), asio::ip::address_v4::any());
    const asio::ip::address_v4 to = AddressOf(broadcastaddress(), asio::ip::address_v4::broadcast());

    impl_->receiver.open(udp::v4());
    // Has to be set before bind, or the port could not be shared with other programs.
    impl_->receiver.set_option(asio::socket_base::reuse_address(true));
    boost::system::error_code shared;
    impl_->receiver.bind(udp::endpoint(asio::ip::address_v4::any(), impl_->port), shared);
    if (shared) {
      // A program (a hub) holds the xAP port alone: listen on a free port of
      // this computer, which the heartbeats announce to the hub.
      impl_->receiver.close();
      impl_->receiver.open(udp::v4());
      impl_->receiver.bind(udp::endpoint(asio::ip::address_v4::loopback(), 0));
    }

    impl_->sender.open(udp::v4());
    impl_->sender.set_option(asio::socket_base::broadcast(true));
    impl_->sender.bind(udp::endpoint(from, 0));
    impl_->target = udp::endpoint(to, impl_->port);
  } catch (const std::exception&) {
    boost::system::error_code ignored;
    impl_->receiver.close(ignored);
    impl_->sender.close(ignored);
    return -1;
  }
  // Read back from the socket, because behind a hub port 0 was asked for and the system chose the
  // number.
  impl_->started_port = impl_->receiver.local_endpoint().port();
  impl_->Receive();
  return impl_->started_port;
}

std::int32_t UdpLink::sendHeartbeat(std::int32_t interval) {
  try {
    const std::int32_t listening = impl_->started_port;
    // Example: with xAP port 3639, a listener on 41000 announces port=41000; a listener on 3639
    // itself passes 0, which leaves the port item out.
    const bool behind_hub = listening > 0 && listening != impl_->port;
    return impl_->Send(HeartbeatText(xAPSource(), xAPUID(), interval, behind_hub ? static_cast<std::uint16_t>(listening) : std::uint16_t{0}));
  } catch (const XapError&) {
    return 0;
  }
}

std::int32_t UdpLink::sendXap(const std::string& message) { return impl_->Send(message); }

}  // namespace kvo::xap
