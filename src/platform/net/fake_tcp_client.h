#pragma once

// Clients for tests: no network. A test moves a client through its states by
// hand and sees what it was asked to send.

#include <memory>
#include <string>
#include <vector>

#include "platform/net/tcp_client.h"

namespace kvo::net {

class FakeTcpClient final : public TcpClient {
 public:
  SocketState State() const noexcept override { return state_; }
  // Records the target; the state becomes kConnecting (Complete() ends it).
  void Connect(const std::string& host, std::uint16_t port) override;
  void Close() noexcept override;
  // Records the text while connected and `refuse_sends` is off.
  bool SendData(std::string_view bytes) override;

  // The connection attempt succeeds; the owner hears it.
  void Complete() {
    state_ = SocketState::kConnected;
    Connected();
  }
  // The attempt or the connection fails; the owner hears `reason`.
  void Fail(const std::string& reason = "refused");
  // The peer closes; the owner hears it.
  void PeerCloses();
  // Text arrives.
  void Arrive(std::string_view bytes) { Arrived(bytes); }
  // Everything sent so far as one text, then forgotten.
  std::string TakeSent();

  std::vector<std::string> connects;  // "host:port" of each Connect
  std::vector<std::string> sends;     // each text taken
  int closes = 0;
  bool refuse_sends = false;  // SendData answers false while set

 private:
  SocketState state_ = SocketState::kClosed;
};

// A factory whose clients stay reachable by the test, in order of creation.
struct FakeTcpClients {
  std::vector<FakeTcpClient*> made;
  TcpClientFactory Factory() {
    return [this] {
      auto client = std::make_unique<FakeTcpClient>();
      made.push_back(client.get());
      return client;
    };
  }
};

}  // namespace kvo::net
