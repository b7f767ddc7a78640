/*
 * Reads the port setting and gates received text: a trial parse decides whether it goes to the
 * message handler or the drop handler.
 */
#include "platform/xap/xap_link.h"

#include <charconv>
#include <cstdlib>

#include "platform/xap/xap_message.h"

namespace kvo::xap {

std::uint16_t PortFromEnvironment() {
  const char* text = std::getenv("KVO_XAP_PORT");
  if (text == nullptr) return kDefaultPort;
  const std::string_view value(text);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
  // Rejects trailing text such as "3639x", values over 65535 such as "70000", and 0.
  if (error != std::errc() || end != value.data() + value.size() || port == 0) return kDefaultPort;
  return port;
}

void Link::Deliver(std::string_view text) {
  try {
    Message message;
    message.fromXap(text);
  } catch (const XapError& error) {
    Dropped(error.what());
    return;
  }
  // Called outside the try block, so an XapError thrown by the handler is not reported as a
  // dropped datagram.
  if (on_message_) on_message_(std::string(text));
}

void Link::Dropped(const std::string& reason) {
  if (on_drop_) on_drop_(reason);
}

}  // namespace kvo::xap
