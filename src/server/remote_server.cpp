#include "server/remote_server.h"

#include <malloc.h>  // for malloc_trim

#include <algorithm>
#include <array>
#include <deque>
#include <stdexcept>
#include <utility>

#include "common/asio.h"
#include "common/event_loop.h"
#include "common/file_descriptor.h"
#include "remote_protocol/framing.h"
#include "server/log_throttle.h"
#include "server/message_processor.h"
#include "server/received_log.h"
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

// A refusal of one address is logged once within this time.
constexpr auto kRefusalLogPeriod = std::chrono::minutes(1);
// A connection that held at least this much gives its memory back to the
// system when it lets it go (shortly after, once for many).
constexpr std::size_t kTrimAfterBytes = std::size_t{256} << 10;
constexpr auto kTrimDelay = std::chrono::milliseconds(200);
// The longest a closed connection waits for its queued replies to go out.
constexpr auto kFlushWait = std::chrono::seconds(5);

}  // namespace

struct RemoteServerCore : std::enable_shared_from_this<RemoteServerCore> {
  RemoteServerCore(EventLoop& event_loop, ServerState& server_state, MessageProcessor& message_processor)
      : loop(event_loop),
        state(server_state),
        processor(message_processor),
        acceptor(event_loop.Context()),
        retry(event_loop.Context()),
        trim(event_loop.Context()) {}

  void Accept();
  void OnAccept(tcp::socket socket);
  // Logs a refusal of `address`, unless it was logged within the period.
  void LogRefusal(const std::string& reason, const std::string& address, const std::string& line);
  // At the connection limit: closes the connection that received nothing for
  // the longest time, to make room for a new one; one that never sent a
  // whole frame goes before any that did (a flood of empty connections
  // pushes out its own). False when every connection is closing already.
  bool CloseLongestIdle();
  // Closes the connections holding the most until the bytes held in all are
  // within the limit.
  void KeepBuffersWithinLimit();
  // Gives freed memory back to the system shortly (once for many calls).
  void TrimSoon() noexcept;

  EventLoop& loop;
  ServerState& state;
  MessageProcessor& processor;
  tcp::acceptor acceptor;
  boost::asio::steady_timer retry;
  boost::asio::steady_timer trim;
  bool trim_pending = false;
  std::vector<ip::address> allow;
  ConnectionLimits limits;
  std::vector<std::weak_ptr<Session>> sessions;  // in the order accepted
  unsigned long request_count = 0;               // the id of the most recent connection request
  bool closing = false;
  // Bytes of unfinished frames held by all connections.
  std::size_t buffered = 0;
  // Counts the arrivals (and accepts): a connection's last one says how long
  // it has been idle, compared with the others'.
  std::uint64_t arrivals = 0;
  // What one connection reads is read here and copied into its frame
  // receiver at once, so an idle connection holds no read buffer.
  std::array<char, 64 * 1024> read_buffer{};
  LogThrottle refusals{kRefusalLogPeriod};
};

namespace {

// One client connection. Owns itself through shared_from_this while a wait,
// a write or its frame timer is in flight; the server keeps weak references.
class Session : public std::enable_shared_from_this<Session>, public ReplyChannel {
 public:
  // `request_id`: the id its connection request was logged with.
  Session(tcp::socket socket, RemoteServerCore& server, std::string address, std::string request_id)
      : socket_(std::move(socket)),
        server_(server),
        address_(std::move(address)),
        request_id_(std::move(request_id)),
        frame_timer_(server.loop.Context()) {}

  void Start() {
    boost::system::error_code ignored;
    socket_.non_blocking(true, ignored);
    WaitForData();
  }

  // Queues a reply. Outside the handling of an arrival it goes out at once;
  // the replies of an arrival's frames go out together once the connection
  // waits for its next bytes (SendQueued).
  void Send(std::string bytes) noexcept override {
    if (closed_) return;
    const std::size_t size = bytes.size();
    try {
      outbox_.push_back(std::move(bytes));
    } catch (...) {
      return;
    }
    queued_ += size;
    Count();
    if (!holding_replies_) SendQueued();
  }

  const std::string& RemoteAddress() const noexcept override { return address_; }

  bool IsOpen() const noexcept { return socket_.is_open(); }

  // Bytes this connection holds: its unfinished frame and the replies not
  // yet written.
  std::size_t Buffered() const noexcept { return counted_; }
  // When it last received bytes (or was accepted), in the order of the
  // server's arrivals.
  std::uint64_t LastArrival() const noexcept { return last_arrival_; }
  bool Closed() const noexcept { return closed_; }
  // True once a whole frame arrived.
  bool SentFrame() const noexcept { return sent_frame_; }

  // The closing steps: logs, then closes at once, or after the queued
  // replies when `flush` is set. The bytes of an unfinished frame are
  // logged first and let go.
  void Close(bool flush) noexcept {
    if (closed_) return;
    closed_ = true;
    holding_replies_ = false;
    LogWaiting();
    LogLine([&] { return "Connection closed: " + address_; });
    ++frame_generation_;
    boost::system::error_code ignored;
    frame_timer_.cancel(ignored);
    receiver_ = remote::FrameReceiver();
    if (flush) {
      SendQueued();
    } else {
      DropReplies();
    }
    Count();
    if (!flush || !writing_) {
      CloseSocket();
      return;
    }
    // A peer that does not read its replies does not keep the socket.
    try {
      frame_timer_.expires_after(kFlushWait);
      frame_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (!error) self->CloseSocket();
      });
    } catch (...) {
      CloseSocket();
    }
  }

  // Closed for holding the most when the server holds too much; its
  // replies not yet written are dropped too.
  void CloseForBuffers() noexcept {
    LogWaiting();
    LogLine([&] {
      return "Buffers over " + std::to_string(server_.limits.max_buffered_bytes) + " bytes in all: the " +
             std::to_string(counted_) + " bytes held for " + address_ + " dropped";
    });
    Close(false);
  }

 private:
  void WaitForData() {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const boost::system::error_code& error) {
      self->OnReadable(error);
    });
  }

  void OnReadable(const boost::system::error_code& error) {
    if (closed_ || server_.closing) return;
    boost::system::error_code read_error = error;
    std::size_t count = 0;
    if (!read_error) count = socket_.read_some(boost::asio::buffer(server_.read_buffer), read_error);
    if (read_error == boost::asio::error::would_block || read_error == boost::asio::error::try_again) {
      WaitForData();
      return;
    }
    if (read_error) {
      Close(false);  // the peer closed, or the connection broke
      return;
    }
    OnRead(std::string_view(server_.read_buffer.data(), count));
  }

  // `text` is in the server's read buffer: it is copied before any payload is
  // handled (a handler may let another connection read).
  void OnRead(std::string_view text) {
    last_arrival_ = ++server_.arrivals;
    if (const auto shown = received_log_.Arrival(text, receiver_.Buffered() > 0)) LogReceived(*shown);
    receiver_.Append(text);
    // Each frame is cut before it is handled, so a payload handled inside a
    // member call (pending events) finds a consistent buffer. The replies
    // wait until the connection waits again: the peer, woken by them, finds
    // this program waiting for its next frame, not busy with this one.
    bool cut = false;
    holding_replies_ = true;
    while (!closed_ && !server_.closing && receiver_.Next(payload_)) {
      cut = true;
      sent_frame_ = true;
      server_.processor.ProcessPacket(*this, payload_);
    }
    holding_replies_ = false;
    if (closed_ || server_.closing) return;  // a close sent what was queued
    if (receiver_.Overflowed()) {
      LogWaiting();
      server_.state.log.Log("Receive buffer over " + std::to_string(remote::kMaxFrameBytes) +
                            " bytes without a frame end from " + address_ + ": frame dropped");
      Close(true);
      return;
    }
    Count();
    WatchFrame(cut);
    server_.KeepBuffersWithinLimit();
    if (!closed_) WaitForData();
    SendQueued();
  }

  void LogReceived(std::string_view shown) {
    server_.state.log.Log({"Received: ", shown, " from ", address_, "(", request_id_, ")"});
  }

  void LogWaiting() noexcept {
    try {
      if (const auto shown = received_log_.Waiting()) LogReceived(*shown);
    } catch (...) {
      // Out of memory for the line: it is lost.
    }
  }

  // Logs the line `make_line` gives, for the steps that must not throw.
  template <class MakeLine>
  void LogLine(MakeLine make_line) noexcept {
    try {
      server_.state.log.Log(make_line());
    } catch (...) {
      // Out of memory for the line: it is lost.
    }
  }

  // The replies not yet written are let go (the one being written stays
  // until its write ends).
  void DropReplies() noexcept {
    while (outbox_.size() > (writing_ ? 1 : 0)) {
      queued_ -= outbox_.back().size();
      outbox_.pop_back();
    }
  }

  // Keeps the server's count of held bytes in step.
  void Count() noexcept {
    const std::size_t now = receiver_.Buffered() + queued_;
    peak_ = std::max(peak_, now);
    server_.buffered = server_.buffered - counted_ + now;
    counted_ = now;
    if (now == 0 && peak_ >= kTrimAfterBytes) {
      peak_ = 0;
      server_.TrimSoon();
    }
  }

  // Times the unfinished frame from its start: a frame cut ends its time, a
  // frame still held after starts one.
  void WatchFrame(bool cut) {
    const bool held = receiver_.Buffered() > 0;
    if (cut || !held) {
      if (frame_timed_) {
        frame_timed_ = false;
        ++frame_generation_;
        frame_timer_.cancel();
      }
    }
    if (!held || frame_timed_) return;
    frame_timed_ = true;
    frame_timer_.expires_after(server_.limits.frame_wait);
    frame_timer_.async_wait([self = shared_from_this(), generation = ++frame_generation_](
                                const boost::system::error_code& error) {
      if (error || self->closed_ || generation != self->frame_generation_) return;
      self->frame_timed_ = false;
      self->LogWaiting();
      self->server_.state.log.Log("No frame end within " + std::to_string(self->server_.limits.frame_wait.count()) +
                                  " s from " + self->address_ + ": frame dropped");
      self->Close(true);
    });
  }

  // Writes the queued replies: what the socket takes at once is written
  // now, the rest when it can take more.
  void SendQueued() noexcept {
    while (!writing_ && !outbox_.empty()) {
      std::string& front = outbox_.front();
      boost::system::error_code error;
      const std::size_t written = socket_.write_some(boost::asio::buffer(front), error);
      if (error && error != boost::asio::error::would_block && error != boost::asio::error::try_again) {
        CloseAfterFailedWrite();
        return;
      }
      queued_ -= written;
      if (written < front.size()) {
        front.erase(0, written);
        Count();
        Write();
        return;
      }
      outbox_.pop_front();
      Count();
    }
  }

  void Write() noexcept {
    writing_ = true;
    try {
      boost::asio::async_write(socket_, boost::asio::buffer(outbox_.front()),
                               [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                                 self->OnWritten(error);
                               });
    } catch (...) {
      // Out of memory for the write: the connection cannot answer any more.
      writing_ = false;
      CloseAfterFailedWrite();
    }
  }

  void OnWritten(const boost::system::error_code& error) {
    writing_ = false;
    queued_ -= outbox_.front().size();
    outbox_.pop_front();
    if (error) {
      CloseAfterFailedWrite();
      return;
    }
    Count();
    SendQueued();
    if (!writing_ && closed_) CloseSocket();
  }

  // The replies not yet written go, and the connection closes.
  void CloseAfterFailedWrite() noexcept {
    DropReplies();
    Count();
    if (!closed_) {
      Close(false);
    } else {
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
  std::string request_id_;
  remote::FrameReceiver receiver_;
  // The payload being handled, cut from the receiver (its room kept for the
  // next; no other arrival of this connection is read meanwhile).
  std::string payload_;
  ReceivedLog received_log_;
  std::size_t queued_ = 0;   // bytes of outbox_
  std::size_t counted_ = 0;  // receiver_'s and outbox_'s bytes as the server counts them
  std::size_t peak_ = 0;     // the most held since memory was last given back
  std::uint64_t last_arrival_ = ++server_.arrivals;
  boost::asio::steady_timer frame_timer_;
  bool frame_timed_ = false;
  unsigned frame_generation_ = 0;   // a wait of an older generation is stale
  std::deque<std::string> outbox_;  // the front is being written while writing_
  bool writing_ = false;
  bool holding_replies_ = false;  // an arrival's frames are being handled
  bool closed_ = false;
  bool sent_frame_ = false;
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
  SetCloseOnExec(socket.native_handle());
  boost::system::error_code error;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return;  // gone before it could be looked at
  const ip::address address = Plain(peer.address());
  const std::string address_text = address.to_string();
  if (std::find(allow.begin(), allow.end(), address) == allow.end()) {
    socket.close(error);
    LogRefusal("allow", address_text, "Connection refused: " + address_text + " is not on the allow-list");
    return;
  }
  std::erase_if(sessions, [](const std::weak_ptr<Session>& session) { return session.expired(); });
  const auto open = static_cast<std::size_t>(std::count_if(sessions.begin(), sessions.end(), [](const auto& weak) {
    const auto session = weak.lock();
    return session && !session->Closed();
  }));
  if (open >= limits.max_connections && !CloseLongestIdle()) {
    socket.close(error);
    LogRefusal("full", address_text,
               "Connection refused: " + address_text + ", " + std::to_string(open) + " connections open");
    return;
  }
  const std::string request_id = std::to_string(++request_count);
  state.log.Log("Connection request id " + request_id + " from " + address_text);
  auto session = std::make_shared<Session>(std::move(socket), *this, address_text, request_id);
  sessions.push_back(session);
  session->Start();
}

void RemoteServerCore::LogRefusal(const std::string& reason, const std::string& address, const std::string& line) {
  if (refusals.ShouldLog(reason + " " + address, LogThrottle::Clock::now())) state.log.Log(line);
}

bool RemoteServerCore::CloseLongestIdle() {
  std::shared_ptr<Session> idle;
  for (const auto& weak : sessions) {
    const auto session = weak.lock();
    if (!session || session->Closed()) continue;
    const auto rank = [](const Session& s) { return std::make_pair(s.SentFrame(), s.LastArrival()); };
    if (!idle || rank(*session) < rank(*idle)) idle = session;
  }
  if (!idle) return false;
  LogRefusal("idle", idle->RemoteAddress(),
             "Connections at the limit of " + std::to_string(limits.max_connections) +
                 ": the one idle longest, from " + idle->RemoteAddress() + ", closed for a new one");
  idle->Close(true);
  return true;
}

void RemoteServerCore::KeepBuffersWithinLimit() {
  while (buffered > limits.max_buffered_bytes) {
    std::shared_ptr<Session> largest;
    for (const auto& weak : sessions) {
      const auto session = weak.lock();
      if (session && (!largest || session->Buffered() > largest->Buffered())) largest = session;
    }
    if (!largest || largest->Buffered() == 0) return;
    largest->CloseForBuffers();
  }
}

void RemoteServerCore::TrimSoon() noexcept {
  if (trim_pending) return;
  trim_pending = true;
  try {
    trim.expires_after(kTrimDelay);
    trim.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
      const auto self = weak.lock();
      if (!self) return;
      self->trim_pending = false;
      if (!error) malloc_trim(0);
    });
  } catch (...) {
    // No memory to wait with: the memory goes back now.
    trim_pending = false;
    malloc_trim(0);
  }
}

RemoteServer::RemoteServer(EventLoop& loop, ServerState& state, MessageProcessor& processor)
    : impl_(std::make_shared<RemoteServerCore>(loop, state, processor)) {}

RemoteServer::~RemoteServer() {
  impl_->closing = true;
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->retry.cancel(ignored);
  impl_->trim.cancel(ignored);
}

void RemoteServer::Listen(const std::string& bind_address, unsigned short port, const std::vector<std::string>& allow,
                          const ConnectionLimits& limits) {
  boost::system::error_code error;
  impl_->limits = limits;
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
  if (!error) SetCloseOnExec(acceptor.native_handle());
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

void RemoteServer::CloseAll() noexcept {
  impl_->closing = true;
  boost::system::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->retry.cancel(ignored);
  for (auto it = impl_->sessions.rbegin(); it != impl_->sessions.rend(); ++it) {
    if (const auto session = it->lock()) session->Close(true);
  }
}

bool RemoteServer::Idle() const noexcept {
  for (const auto& weak : impl_->sessions) {
    if (const auto session = weak.lock(); session && session->IsOpen()) return false;
  }
  return true;
}

}  // namespace kvo::server
