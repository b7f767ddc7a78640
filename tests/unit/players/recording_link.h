#pragma once

// A remote link that records what a remote slot sends: "slot:payload" per
// frame, "slot:connect" per connection request.

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "players/player_services.h"

namespace kvo::test {

class RecordingLink final : public RemoteLink {
 public:
  bool RemoteCommand(std::int16_t slot, const std::string& text) override {
    sent.push_back(std::to_string(slot) + ":" + text);
    return false;
  }
  bool RemoteSend(std::int16_t slot, const std::string& payload) override {
    sent.push_back(std::to_string(slot) + ":" + payload);
    return false;
  }
  void RemoteConnect(std::int16_t slot) override { sent.push_back(std::to_string(slot) + ":connect"); }
  std::uint32_t LinkUps(std::int16_t) const override { return link_ups; }
  bool Awaits(std::int16_t, std::string_view member) const override { return awaited.contains(std::string(member)); }
  std::chrono::system_clock::time_point Now() const override { return now; }
  std::optional<std::chrono::seconds> ResendWindow() const override { return resend_window; }

  std::vector<std::string> sent;
  std::chrono::system_clock::time_point now{};  // the link's clock, moved on by the test
  std::optional<std::chrono::seconds> resend_window = std::chrono::seconds(30);
  std::uint32_t link_ups = 1;     // the connection came up once
  std::set<std::string> awaited;  // the members whose answers may still come
};

}  // namespace kvo::test
