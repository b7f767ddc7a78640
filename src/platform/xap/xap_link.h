#pragma once

// The xAP link of a program: it broadcasts xAP messages and heartbeats on the
// home network and hands every xAP message it hears to its message handler.
//
// The link is set up through its properties (source and UID of the program,
// the broadcast address and the address of the interface it sends from, each
// "Default" unless set) and started by init(). It shares the xAP port (3639,
// or $KVO_XAP_PORT) with the other xAP programs of the computer, or, where a
// hub holds that port alone, listens behind the hub.
//
// Thread rule: every member runs on the thread of the loop the link was made
// on; the message handler runs there too, between other work, never inside a
// member of the link.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kvo::xap {

inline constexpr std::uint16_t kDefaultPort = 3639;
inline constexpr std::string_view kDefaultAddress = "Default";

// The xAP port: $KVO_XAP_PORT when it holds a port number (how tests and a
// second xAP network on one computer move it), else 3639.
std::uint16_t PortFromEnvironment();

class Link {
 public:
  // Receives the text of one message (at most 1500 bytes, its header read).
  using MessageHandler = std::function<void(const std::string& message)>;
  // Receives the reason a datagram was dropped (not xAP, too long, broken).
  using DropHandler = std::function<void(const std::string& reason)>;

  virtual ~Link() = default;

  const std::string& xAPSource() const noexcept { return source_; }
  void SetXAPSource(std::string value) { source_ = std::move(value); }
  const std::string& xAPUID() const noexcept { return uid_; }
  void SetXAPUID(std::string value) { uid_ = std::move(value); }
  // "Default": 255.255.255.255.
  const std::string& broadcastaddress() const noexcept { return broadcast_; }
  void SetBroadcastAddress(std::string value) { broadcast_ = std::move(value); }
  // "Default": every interface.
  const std::string& interfaceaddress() const noexcept { return interface_; }
  void SetInterfaceAddress(std::string value) { interface_ = std::move(value); }

  // Starts the link: the port it listens on (the xAP port, or a free port
  // that a hub holding the xAP port forwards to), or -1 when it cannot be
  // started (an address is no IPv4 address, no socket can be had). A second
  // call answers the port again.
  virtual std::int32_t init() = 0;
  // Broadcasts one heartbeat announcing `interval` seconds. 1 when sent, 0 not.
  virtual std::int32_t sendHeartbeat(std::int32_t interval) = 0;
  // Broadcasts one message text. 1 when sent, 0 when not (link not started,
  // text over 1500 bytes, network error).
  virtual std::int32_t sendXap(const std::string& message) = 0;

  // The handler of received messages (OnMessage) and of dropped datagrams.
  void SetOnMessage(MessageHandler handler) { on_message_ = std::move(handler); }
  void SetOnDrop(DropHandler handler) { on_drop_ = std::move(handler); }

 protected:
  // Checks a received text and hands it on: a text that is no xAP message
  // goes to the drop handler with the reason, any other to OnMessage.
  void Deliver(std::string_view text);
  // Tells the drop handler why a datagram was dropped before it was read.
  void Dropped(const std::string& reason);

 private:
  std::string source_;
  std::string uid_;
  std::string broadcast_{kDefaultAddress};
  std::string interface_{kDefaultAddress};
  MessageHandler on_message_;
  DropHandler on_drop_;
};

}  // namespace kvo::xap
