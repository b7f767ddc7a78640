#include "server/remote_server.h"

#include <array>
#include <deque>
#include <stdexcept>

#include "common/asio.h"
#include "common/event_loop.h"
#include "platform/process/child_process.h"  // for SetCloseOnExec
#include "players/remote/framing.h"
#include "server/message_processor.h"
#include "server/server_state.h"

namespace kvo::server {
namespace {

using boost::asio::ip::tcp;
namespace ip = boost::asio::ip;

// A v4 address that arrived as a v4-mapped v6 address is its v4 form.
ip::address Plain(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  }
  return address;
}

class Session;

}  // namespace

struct RemoteServerCore : std::enable_shared_from_this<RemoteServerCore> {
  RemoteServerCore(EventLoop& event_loop, ServerState& server_state, MessageProcessor& message_processor)
      : loop(event_loop),
        state(server_state),
        processor(message_processor),
        acceptor(event_loop.Context()),
        retry(event_loop.Context()) {}

  void Accept();
  void OnAccept(tcp::socket socket);

  EventLoop& loop;
  ServerState& state;
  MessageProcessor& processor;
  tcp::acceptor acceptor;
  boost::asio::steady_timer retry;
  std::vector<ip::address> allow;
  std::vector<std::weak_ptr<Session>> sessions;  // in the order accepted
  unsigned long request_count = 0;
  std::string last_request_id;  // `LastRequestID`: id of the most recent connection request
  bool closing = false;
};

namespace {

// One client connection. Owns itself through shared_from_this while a read
// or write is in flight; the server keeps weak references.
class Session : public std::enable_shared_from_this<Session>, public ReplyChannel {
 public:
  Session(tcp::socket socket, RemoteServerCore& server, std::string address)
      : socket_(std::move(socket)), server_(server), address_(std::move(address)) {}

  void Start() { Read(); }

  void Send(std::string bytes) noexcept override {
    if (closed_) return;
    try {
      outbox_.push_back(std::move(bytes));
    } catch (...) {
      return;
    }
    if (!writing_) Write();
  }

  const std::string& RemoteAddress() const noexcept override { return address_; }

  bool IsOpen() const noexcept { return socket_.is_open(); }

  // The closing steps: logs, then closes at once, or after the queued
  // replies when `flush` is set.
  void Close(bool flush) noexcept {
    if (closed_) return;
    closed_ = true;
    server_.state.log.Log("Connection closed: " + address_);
    if (!flush || !writing_) CloseSocket();
  }

 private:
  void Read() {
    socket_.async_read_some(boost::asio::buffer(read_buffer_),
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
                              self->OnRead(error, count);
                            });
  }

  void OnRead(const boost::system::error_code& error, std::size_t count) {
    if (closed_ || server_.closing) return;
    if (error) {
      Close(false);  // the peer closed, or the connection broke
      return;
    }
    const std::string_view text(read_buffer_.data(), count);
    server_.state.log.Log("Received: " + ServerLog::ReceivedChunk(text) + " from " + address_ + "(" + server_.last_request_id +
                          ")");
    receiver_.Append(text);
    // Each frame is cut before it is handled, so a payload handled inside a
    // member call (pending events) finds a consistent buffer.
    while (!closed_ && !server_.closing) {
      std::optional<std::string> payload = receiver_.Next();
      if (!payload) break;
      server_.processor.ProcessPacket(*this, *payload);
    }
    if (closed_ || server_.closing) return;
    if (receiver_.Overflowed()) {
      server_.state.log.Log("Receive buffer over " + std::to_string(remote::kMaxFrameBytes) +
                            " bytes without a frame end from " + address_ + ": frame dropped");
      Close(true);
      return;
    }
    Read();
  }

  void Write() {
    writing_ = true;
    boost::asio::async_write(socket_, boost::asio::buffer(outbox_.front()),
                             [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                               self->OnWritten(error);
                             });
  }

  void OnWritten(const boost::system::error_code& error) {
    writing_ = false;
    if (error) {
      outbox_.clear();
      if (!closed_) {
        Close(false);
      } else {
        CloseSocket();
      }
      return;
    }
    outbox_.pop_front();
    if (!outbox_.empty()) {
      Write();
    } else if (closed_) {
      CloseSocket();
    }
  }

  void CloseSocket() noexcept {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  tcp::socket socket_;
  RemoteServerCore& server_;
  std::string address_;
  std::array<char, 64 * 1024> read_buffer_{};
  remote::FrameReceiver receiver_;
  std::deque<std::string> outbox_;  // the front is being written while writing_
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace

void RemoteServerCore::Accept() {
  acceptor.async_accept([weak = weak_from_this()](const boost::system::error_code& error, tcp::socket socket) {
    const auto self = weak.lock();
    if (!self || error == boost::asio::error::operation_aborted || self->closing) return;
    if (error) {
      // Out of descriptors and the like: try again shortly rather than spin.
      self->state.pending.Append("; socket_ConnectionRequest");
      self->retry.expires_after(std::chrono::milliseconds(100));
      self->retry.async_wait([weak](const boost::system::error_code& wait_error) {
        const auto again = weak.lock();
        if (again && !wait_error && !again->closing) again->Accept();
      });
      return;
    }
    self->OnAccept(std::move(socket));
    self->Accept();
  });
}

void RemoteServerCore::OnAccept(tcp::socket socket) {
  process::SetCloseOnExec(socket.native_handle());
  boost::system::error_code error;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return;  // gone before it could be looked at
  const ip::address address = Plain(peer.address());
  const std::string address_text = address.to_string();
  if (std::find(allow.begin(), allow.end(), address) == allow.end()) {
    socket.close(error);
    state.log.Log("Connection refused: " + address_text + " is not on the allow-list");
    return;
  }
  ++request_count;
  state.log.Log("Connection request id " + std::to_string(request_count) + " from " + address_text);
  last_request_id = std::to_string(request_count);
  std::erase_if(sessions, [](const std::weak_ptr<Session>& session) { return session.expired(); });
  auto session = std::make_shared<Session>(std::move(socket), *this, address_text);
  sessions.push_back(session);
  session->Start();
}

RemoteServer::RemoteServer(EventLoop& loop, ServerState& state, MessageProcessor& processor)
    : impl_(std::make_shared<RemoteServerCore>(loop, state, processor)) {}

RemoteServer::~RemoteServer() {
  impl_->closing = true;
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->retry.cancel();
}

void RemoteServer::Listen(const std::string& bind_address, unsigned short port,
                          const std::vector<std::string>& allow) {
  boost::system::error_code error;
  impl_->allow.clear();
  for (const std::string& text : allow) {
    const ip::address address = ip::make_address(text, error);
    if (error) throw std::runtime_error("bad allow-list address " + text);
    impl_->allow.push_back(Plain(address));
  }
  const ip::address address = ip::make_address(bind_address, error);
  if (error) throw std::runtime_error("bad bind address " + bind_address);
  const tcp::endpoint endpoint(address, port);
  tcp::acceptor& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), error);
  if (!error) process::SetCloseOnExec(acceptor.native_handle());
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(boost::asio::socket_base::max_listen_connections, error);
  if (error) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    throw std::runtime_error(error.message());
  }
  impl_->Accept();
}

std::string RemoteServer::LocalAddress() const {
  boost::system::error_code error;
  return impl_->acceptor.local_endpoint(error).address().to_string();
}

unsigned short RemoteServer::LocalPort() const {
  boost::system::error_code error;
  return impl_->acceptor.local_endpoint(error).port();
}

void RemoteServer::CloseAll() {
  impl_->closing = true;
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->retry.cancel();
  for (auto it = impl_->sessions.rbegin(); it != impl_->sessions.rend(); ++it) {
    if (const auto session = it->lock()) session->Close(true);
  }
}

bool RemoteServer::Idle() const {
  for (const auto& weak : impl_->sessions) {
    if (const auto session = weak.lock(); session && session->IsOpen()) return false;
  }
  return true;
}

}  // namespace kvo::server
