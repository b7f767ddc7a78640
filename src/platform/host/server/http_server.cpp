#include "platform/host/server/http_server.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include "common/asio.h"

#include "platform/process/child_process.h"  // for SetCloseOnExec

namespace kvo::host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::uint64_t kBodyLimit = 8 * 1024 * 1024;
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// How often connections are looked at for the idle time-out: a timer of one's
// own for each read and write would cost system calls on every request.
constexpr auto kSweepInterval = std::chrono::seconds(5);
using Clock = std::chrono::steady_clock;
// Bodies up to this size are decoded on the server's thread for the quick
// handler; larger ones only on a worker.
constexpr std::size_t kQuickBodyLimit = 64 * 1024;

HttpAnswer PlainAnswer(int status, std::string text) {
  HttpAnswer answer;
  answer.status = status;
  answer.content_type = "text/plain; charset=utf-8";
  answer.body = std::move(text);
  return answer;
}

// The status line and header of an answer of `length` body bytes, as Beast
// would write them for a request of `version` (11: HTTP/1.1) that asks to
// keep its connection or not. Written into `head`, kept by the connection
// from one answer to the next.
void WriteHead(std::string& head, const HttpAnswer& answer, unsigned version, bool keep_alive, std::size_t length) {
  head.assign("HTTP/");
  head += static_cast<char>('0' + version / 10 % 10);
  head += '.';
  head += static_cast<char>('0' + version % 10);
  head += ' ';
  const unsigned status = static_cast<unsigned>(answer.status);
  head += static_cast<char>('0' + status / 100 % 10);
  head += static_cast<char>('0' + status / 10 % 10);
  head += static_cast<char>('0' + status % 10);
  head += ' ';
  const beast::string_view reason = http::obsolete_reason(static_cast<http::status>(answer.status));
  head.append(reason.data(), reason.size());
  head += "\r\nServer: kvohost\r\nContent-Type: ";
  head += answer.content_type;
  head += "\r\n";
  for (const auto& [name, value] : answer.headers) {
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }
  // HTTP/1.1 keeps connections unless told otherwise, HTTP/1.0 only when told.
  if (version >= 11 && !keep_alive) head += "Connection: close\r\n";
  if (version < 11 && keep_alive) head += "Connection: keep-alive\r\n";
  head += "Content-Length: ";
  head += std::to_string(length);
  head += "\r\n\r\n";
}

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  class Session;

  // One request waiting for a worker.
  struct Job {
    std::shared_ptr<Session> session;
    HttpRequest request;
    bool decoded = false;  // DecodeTarget has run
  };

  Impl(const std::string& address, unsigned short port, Handler on_request, const Options& with)
      : acceptor(context), handler(std::move(on_request)), options(with) {
    if (options.workers == 0) options.workers = 1;
    if (options.max_connections == 0) options.max_connections = 1;
    boost::system::error_code error;
    const auto ip = asio::ip::make_address(address, error);
    const std::string where = address + ":" + std::to_string(port);
    if (error) throw std::runtime_error("cannot listen on " + where + ": not an address");
    const tcp::endpoint endpoint(ip, port);
    acceptor.open(endpoint.protocol(), error);
    if (!error) process::SetCloseOnExec(acceptor.native_handle());
    if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) throw std::runtime_error("cannot listen on " + where + ": " + error.message());
    bound = acceptor.local_endpoint();
  }

  // Server thread: accepts while fewer than the most connections are open.
  void Accept();
  // Server thread: a connection ended.
  void SessionClosed();
  // Server thread: closes the connections that waited too long for their
  // client, every kSweepInterval.
  void Sweep();

  // Server thread: answers the request at once when the quick handler can,
  // else queues it for the workers.
  void Submit(std::shared_ptr<Session> session, HttpRequest request);
  // Worker thread: takes requests of its queue until the server stops.
  void Work(std::deque<Job>& queue, std::condition_variable& changed);
  HttpAnswer Answer(Job& job) noexcept;

  asio::io_context context;
  tcp::acceptor acceptor;
  tcp::endpoint bound;
  Handler handler;
  QuickHandler quick;
  Forward forward;
  Options options;
  std::thread thread;
  std::vector<std::thread> workers;
  std::size_t connections = 0;                   // server thread only
  std::vector<std::weak_ptr<Session>> sessions;  // server thread only
  asio::steady_timer sweep{context};
  bool accepting = false;  // server thread only: an accept is pending

  std::mutex jobs_mutex;
  std::condition_variable jobs_changed;
  std::condition_variable slow_jobs_changed;
  std::deque<Job> jobs;       // guarded by jobs_mutex
  std::deque<Job> slow_jobs;  // guarded by jobs_mutex
  bool stopping = false;      // guarded by jobs_mutex
  std::atomic<bool> stopped{false};
};

// One connection. Owned by its pending operations (and by a worker while its
// request runs); reads the next request only after the answer to the last.
// Server thread only, except that a worker holds it and posts its answer.
class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}
  ~Session() {
    // The last owner may be a worker's job on its way out; once the server
    // stops, its loop is going and nothing is counted any more.
    if (server_.stopped) return;
    asio::post(server_.context, [&server = server_] { server.SessionClosed(); });
  }

  void Read() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    deadline_ = Clock::now() + kIdleTimeout;
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
  }

  // Writes the answer, head and body in one write, then reads the next
  // request or closes.
  void Answer(HttpAnswer answer) {
    const http::request<http::string_body>& request = parser_->get();
    keep_alive_ = request.keep_alive();
    WriteHead(head_, answer, request.version(), keep_alive_, answer.body.size());
    body_.clear();
    if (request.method() != http::verb::head) body_ = std::move(answer.body);
    deadline_ = Clock::now() + kIdleTimeout;
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(body_)};
    asio::async_write(stream_, buffers, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error || !self->keep_alive_) {
        self->Close();
        return;
      }
      self->Read();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  // Closes the connection when it has waited for its client past the deadline.
  void CloseIfIdle(Clock::time_point now) {
    if (deadline_ && now >= *deadline_) Close();
  }

 private:
  void OnRead(beast::error_code error) {
    if (error == http::error::body_limit) {
      parser_->get().keep_alive(false);
      Answer(PlainAnswer(413, "Request body too large\n"));
      return;
    }
    if (error) {
      Close();
      return;
    }
    auto& message = parser_->get();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) {
      request.headers.emplace(std::string(field.name_string()), std::string(field.value()));
    }
    request.body = std::move(message.body());
    if (!addressed_) {
      // The connection's two ends, asked of the system once.
      beast::error_code ignored;
      const auto remote = stream_.socket().remote_endpoint(ignored);
      const auto local = stream_.socket().local_endpoint(ignored);
      remote_address_ = remote.address().to_string();
      local_address_ = local.address().to_string();
      local_port_ = local.port();
      addressed_ = true;
    }
    request.remote_address = remote_address_;
    request.local_address = local_address_;
    request.local_port = local_port_;
    deadline_.reset();  // the answer is ours to give
    server_.Submit(shared_from_this(), std::move(request));
  }

  Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<Clock::time_point> deadline_;  // while waiting for the client
  // The answer being written.
  std::string head_;
  std::string body_;
  bool keep_alive_ = false;
  bool addressed_ = false;
  std::string remote_address_;
  std::string local_address_;
  unsigned short local_port_ = 0;
};

void HttpServer::Impl::Accept() {
  if (accepting || stopped || connections >= options.max_connections || !acceptor.is_open()) return;
  accepting = true;
  acceptor.async_accept(context, [this](boost::system::error_code error, tcp::socket socket) {
    accepting = false;
    if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!error) {
      process::SetCloseOnExec(socket.native_handle());
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      ++connections;
      auto session = std::make_shared<Session>(*this, std::move(socket));
      sessions.push_back(session);
      session->Read();
    }
    Accept();
  });
}

void HttpServer::Impl::SessionClosed() {
  if (connections > 0) --connections;
  Accept();
}

void HttpServer::Impl::Sweep() {
  sweep.expires_after(kSweepInterval);
  sweep.async_wait([this](boost::system::error_code error) {
    if (error || stopped) return;
    const Clock::time_point now = Clock::now();
    std::erase_if(sessions, [&](const std::weak_ptr<Session>& each) {
      const auto session = each.lock();
      if (session) session->CloseIfIdle(now);
      return !session;
    });
    Sweep();
  });
}

void HttpServer::Impl::Submit(std::shared_ptr<Session> session, HttpRequest request) {
  bool decoded = false;
  bool slow = false;
  if (quick && request.body.size() <= kQuickBodyLimit) {
    if (!DecodeTarget(request, options.max_fields)) return session->Answer(PlainAnswer(413, "Too many fields\n"));
    try {
      Quick decided = quick(request);
      if (decided.answer) return session->Answer(std::move(*decided.answer));
      slow = decided.slow;
    } catch (...) {
      return session->Answer(PlainAnswer(500, "Internal Server Error\n"));
    }
    decoded = true;
    if (forward && !slow) {
      // A reply can outlive the server (held by the host thread at shutdown):
      // it keeps the server's state, and its session goes before that state.
      struct Waiting {
        std::shared_ptr<Impl> server;
        std::shared_ptr<Session> session;
      };
      auto waiting = std::make_shared<const Waiting>(Waiting{shared_from_this(), session});
      Reply reply = [waiting](HttpAnswer answer) {
        asio::post(waiting->server->context, [session = waiting->session, answer = std::move(answer)]() mutable {
          session->Answer(std::move(answer));
        });
      };
      try {
        forward(std::move(request), std::move(reply));
      } catch (...) {
        session->Answer(PlainAnswer(500, "Internal Server Error\n"));
      }
      return;
    }
  }
  {
    std::lock_guard lock(jobs_mutex);
    if (stopping) return;
    (slow ? slow_jobs : jobs).push_back({std::move(session), std::move(request), decoded});
  }
  (slow ? slow_jobs_changed : jobs_changed).notify_one();
}

HttpAnswer HttpServer::Impl::Answer(Job& job) noexcept {
  try {
    if (!job.decoded && !DecodeTarget(job.request, options.max_fields)) return PlainAnswer(413, "Too many fields\n");
    return handler(job.request);
  } catch (...) {
    return PlainAnswer(500, "Internal Server Error\n");
  }
}

void HttpServer::Impl::Work(std::deque<Job>& queue, std::condition_variable& changed) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(jobs_mutex);
      changed.wait(lock, [&] { return stopping || !queue.empty(); });
      if (stopping) return;
      job = std::move(queue.front());
      queue.pop_front();
    }
    HttpAnswer answer = Answer(job);
    asio::post(context, [session = std::move(job.session), answer = std::move(answer)]() mutable {
      session->Answer(std::move(answer));
    });
  }
}

HttpServer::HttpServer(const std::string& address, unsigned short port, Handler handler)
    : HttpServer(address, port, std::move(handler), Options{}) {}

HttpServer::HttpServer(const std::string& address, unsigned short port, Handler handler, const Options& options)
    : impl_(std::make_shared<Impl>(address, port, std::move(handler), options)) {}

HttpServer::~HttpServer() { Stop(); }

std::string HttpServer::Address() const { return impl_->bound.address().to_string(); }
unsigned short HttpServer::Port() const { return impl_->bound.port(); }

void HttpServer::SetQuickHandler(QuickHandler quick) { impl_->quick = std::move(quick); }

void HttpServer::SetForward(Forward forward) { impl_->forward = std::move(forward); }

void HttpServer::Start() {
  for (std::size_t i = 0; i < impl_->options.workers; ++i) {
    impl_->workers.emplace_back([this] { impl_->Work(impl_->jobs, impl_->jobs_changed); });
  }
  for (std::size_t i = 0; i < impl_->options.slow_workers; ++i) {
    impl_->workers.emplace_back([this] { impl_->Work(impl_->slow_jobs, impl_->slow_jobs_changed); });
  }
  asio::post(impl_->context, [this] {
    impl_->Accept();
    impl_->Sweep();
  });
  impl_->thread = std::thread([this] { impl_->context.run(); });
}

void HttpServer::Stop() {
  if (impl_->stopped.exchange(true)) return;
  {
    std::lock_guard lock(impl_->jobs_mutex);
    impl_->stopping = true;
    impl_->jobs.clear();
    impl_->slow_jobs.clear();
  }
  impl_->jobs_changed.notify_all();
  impl_->slow_jobs_changed.notify_all();
  for (auto& worker : impl_->workers) worker.join();
  impl_->workers.clear();
  asio::post(impl_->context, [this] {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
  });
  impl_->context.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace kvo::host
