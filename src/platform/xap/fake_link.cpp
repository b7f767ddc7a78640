/*
 * Records heartbeats and messages in call order instead of sending them, and reports each as sent
 * with 1.
 */
#include "platform/xap/fake_link.h"

namespace kvo::xap {

std::int32_t FakeLink::init() {
  ++init_calls;
  return init_result_;
}

std::int32_t FakeLink::sendHeartbeat(std::int32_t interval) {
  heartbeats.push_back(interval);
  return 1;
}

std::int32_t FakeLink::sendXap(const std::string& message) {
  sent.push_back(message);
  return 1;
}

}  // namespace kvo::xap
