#pragma once

// The xAP link over UDP on the loop's io_context.
//
// Receiving: one socket on every interface at the xAP port, shared with the
// computer's other xAP programs (address reuse), so it hears broadcasts of
// every network; a socket bound to one address would hear none. Where a
// program (an xAP hub) holds the port alone, the socket takes a free port of
// the loopback address instead, and every heartbeat announces it ("port="):
// the hub forwards what it hears on the xAP port there. Datagrams
// from senders outside this computer's own networks, over 1500 bytes, or
// that are no xAP message are dropped (the drop handler hears why).
// Sending: from the interface address (any port) to the broadcast address.
// On a single computer "127.0.0.1" and "127.255.255.255" keep the traffic on
// the loopback network.
//
// Thread rule: see xap_link.h. Destroying the link closes its sockets; no
// handler runs afterwards.

#include <cstdint>
#include <memory>

#include "platform/xap/xap_link.h"

namespace boost::asio {
class io_context;
}

namespace kvo::xap {

class UdpLink final : public Link {
 public:
  explicit UdpLink(boost::asio::io_context& context, std::uint16_t port = PortFromEnvironment());
  ~UdpLink() override;
  UdpLink(const UdpLink&) = delete;
  UdpLink& operator=(const UdpLink&) = delete;

  std::int32_t init() override;
  std::int32_t sendHeartbeat(std::int32_t interval) override;
  std::int32_t sendXap(const std::string& message) override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kvo::xap
