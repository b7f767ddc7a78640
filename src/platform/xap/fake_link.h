#pragma once

// A link for tests: it records what it is asked to send and hands injected
// texts to the message handler as received messages, without a network.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xap/xap_link.h"

namespace kvo::xap {

class FakeLink final : public Link {
 public:
  // What init() answers (3639 unless set).
  void SetInitResult(std::int32_t port) noexcept { init_result_ = port; }

  std::int32_t init() override;
  std::int32_t sendHeartbeat(std::int32_t interval) override;
  std::int32_t sendXap(const std::string& message) override;

  // A received text, checked and handed on as the real link does.
  void Inject(const std::string& text) { Deliver(text); }

  std::int32_t init_calls = 0;
  // The interval of each heartbeat sent, in order.
  std::vector<std::int32_t> heartbeats;
  // Each message text sent, in order.
  std::vector<std::string> sent;

 private:
  std::int32_t init_result_ = kDefaultPort;
};

}  // namespace kvo::xap
