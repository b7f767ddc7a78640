#pragma once

// An xAP hub for tests, as the xAP 1.2 hub convention has it: it holds the
// xAP port alone, learns from each heartbeat of this computer the port its
// program listens on ("port=" in the heartbeat block), and forwards every
// datagram it hears to each of those ports. Runs on a thread of its own.

#include <cstdint>
#include <memory>
#include <set>

namespace kvo::test {

class XapHub {
 public:
  // Holds `port` on every interface without sharing it. Throws
  // std::runtime_error when the port cannot be had.
  explicit XapHub(std::uint16_t port);
  ~XapHub();
  XapHub(const XapHub&) = delete;
  XapHub& operator=(const XapHub&) = delete;

  // The ports heartbeats announced so far.
  std::set<std::uint16_t> Clients() const;
  // Waits until heartbeats announced `count` ports (at most `seconds`).
  bool WaitForClients(std::size_t count, int seconds = 10) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kvo::test
