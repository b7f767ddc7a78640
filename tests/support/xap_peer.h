#pragma once

// An xAP program for tests: a real UDP link on its own loop, driven from the
// test's thread, that records every message it hears.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/xap/xap_message.h"

namespace kvo::xap {
class UdpLink;
}

namespace kvo::test {

// A free UDP port on 127.0.0.1 for this test (bound once, then released).
std::uint16_t FreeUdpPort();

class XapPeer {
 public:
  // A link on `port`, sending from 127.0.0.1 to 127.255.255.255, started.
  XapPeer(std::uint16_t port, std::string source);
  ~XapPeer();

  xap::UdpLink& Link() noexcept { return *link_; }
  std::int32_t Port() const noexcept { return port_; }

  // Sends one message to `target`: one section with its items in order.
  void Send(const std::string& target, const std::string& message_class, const std::string& section,
            const std::vector<std::pair<std::string, std::string>>& items);

  // Runs the loop until a heard message satisfies `match` (it is returned and
  // every message heard before it stays in Heard()), or until the time is up.
  std::optional<xap::Message> WaitFor(const std::function<bool(const xap::Message&)>& match,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Runs the loop for that long, recording what comes.
  void RunFor(std::chrono::milliseconds time);

  // Every message heard so far, in order, and the reasons of the drops.
  const std::vector<xap::Message>& Heard() const noexcept { return heard_; }
  const std::vector<std::string>& Dropped() const noexcept { return dropped_; }
  void Forget() {
    heard_.clear();
    dropped_.clear();
    next_ = 0;
  }

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
  std::unique_ptr<xap::UdpLink> link_;
  std::int32_t port_ = 0;
  std::vector<xap::Message> heard_;
  std::vector<std::string> dropped_;
  std::size_t next_ = 0;  // the first heard message WaitFor has not looked at
};

}  // namespace kvo::test
