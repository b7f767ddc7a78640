/*
 * Stands in for a connection: calls are recorded in public members, while the test drives the
 * state and the owner's events.
 */
#include "platform/net/fake_tcp_client.h"

namespace kvo::net {

void FakeTcpClient::Connect(const std::string& host, std::uint16_t port) {
  connects.push_back(host + ":" + std::to_string(port));
  state_ = SocketState::kConnecting;
}

void FakeTcpClient::Close() noexcept {
  // Counts each call, even on a closed client.
  ++closes;
  state_ = SocketState::kClosed;
}

bool FakeTcpClient::SendData(std::string_view bytes) {
  if (state_ != SocketState::kConnected || refuse_sends) return false;
  sends.emplace_back(bytes);
  return true;
}

void FakeTcpClient::Fail(const std::string& reason) {
  // Set first, so the owner already sees kError inside its handler.
  state_ = SocketState::kError;
  Ended(reason);
}

void FakeTcpClient::PeerCloses() {
  state_ = SocketState::kClosing;
  Ended("closed by the peer");
}

std::string FakeTcpClient::TakeSent() {
  std::string all;
  for (const std::string& text : sends) all += text;
  sends.clear();
  return all;
}

}  // namespace kvo::net
