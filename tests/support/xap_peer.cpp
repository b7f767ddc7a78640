/*
 * Lets a test speak and listen as an xAP program without a second thread. The link's callbacks
 * append to the heard and dropped lists, and the loop advances only while WaitFor or RunFor runs
 * it. A cursor into the heard list makes successive WaitFor calls go forward through the messages.
 */
#include "support/xap_peer.h"

#include <stdexcept>

#include "common/asio.h"
#include "platform/xap/udp_link.h"
#include "support/eventually.h"

namespace kvo::test {

struct XapPeer::Loop {
  boost::asio::io_context context;
};

std::uint16_t FreeUdpPort() {
  boost::asio::io_context context;
  // Port 0 lets the system choose. The socket closes on return, so the number is free again but
  // not reserved.
  boost::asio::ip::udp::socket socket(context, boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
  return socket.local_endpoint().port();
}

XapPeer::XapPeer(std::uint16_t port, std::string source) : loop_(std::make_unique<Loop>()) {
  link_ = std::make_unique<xap::UdpLink>(loop_->context, port);
  link_->SetXAPSource(std::move(source));
  link_->SetXAPUID("FF0F0F00");
  link_->SetInterfaceAddress("127.0.0.1");
  link_->SetBroadcastAddress("127.255.255.255");
  link_->SetOnMessage([this](const std::string& text) {
    xap::Message message;
    message.fromXap(text);
    heard_.push_back(std::move(message));
  });
  link_->SetOnDrop([this](const std::string& reason) { dropped_.push_back(reason); });
  port_ = link_->init();
  if (port_ < 1) throw std::runtime_error("the test's xAP link does not start");
}

// The link goes before the loop, whose context it was built on.
XapPeer::~XapPeer() { link_.reset(); }

void XapPeer::Send(const std::string& target, const std::string& message_class, const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& items) {
  xap::Message message;
  message.SetMsgClass(message_class);
  message.SetMsgSource(link_->xAPSource());
  message.SetMsgTarget(target);
  message.SetMsgUID(link_->xAPUID());
  message.AddHeader();
  message.AddSection(section);
  for (const auto& [name, value] : items) message.AddItem(section, name, value);
  if (link_->sendXap(message.toXap()) != 1) throw std::runtime_error("the test's xAP message was not sent");
}

std::optional<xap::Message> XapPeer::WaitFor(const std::function<bool(const xap::Message&)>& match,
                                             std::chrono::milliseconds timeout) {
  std::optional<xap::Message> found;
  const auto heard_one = [&] {
    while (!found && next_ < heard_.size()) {
      if (match(heard_[next_])) found = heard_[next_];
      // Moves on past a match too: if the second of three messages matches, the cursor stands at 2
      // and the next call begins with the third.
      ++next_;
    }
    return found.has_value();
  };
  Eventually(
      [&] {
        // A context that ran out of work counts as stopped, and poll would then return at once
        // without this.
        loop_->context.restart();
        loop_->context.poll();
        return heard_one();
      },
      timeout, std::chrono::milliseconds(20));
  return found;
}

void XapPeer::RunFor(std::chrono::milliseconds time) {
  loop_->context.restart();
  loop_->context.run_for(time);
}

}  // namespace kvo::test
