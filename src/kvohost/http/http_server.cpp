#include "kvohost/http/http_server.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include "common/asio.h"

#include "common/file_descriptor.h"
#include "kvohost/http/coarse_clock.h"
#include "kvohost/http/fair_queue.h"

namespace kvo::host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
// A connection's socket, tied to the server's own loop: no executor of any
// kind to look up on each operation.
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

constexpr std::uint64_t kBodyLimit = 8 * 1024 * 1024;
// A request head at most (its request line included).
constexpr std::uint32_t kHeadLimit = 8 * 1024;
// Bytes a read takes from a connection at most: a whole request head, or a
// piece of a body.
constexpr std::size_t kReadPiece = 16 * 1024;
// How often connections are looked at for their deadlines, at most: a timer
// of one's own for each read and write would cost system calls on every
// request.
constexpr auto kLongestSweepInterval = std::chrono::milliseconds(1000);
using Clock = CoarseClock;
// Bodies up to this size are decoded on the server's thread for the quick
// handler; larger ones only on a worker.
constexpr std::size_t kQuickBodyLimit = 64 * 1024;
// Bytes of a file body handed to a connection's socket in one turn of the
// loop at most: with the socket's own buffer, what one connection has in
// flight.
constexpr std::uint64_t kFilePiece = 256 * 1024;
// A file body up to this size is read and sent in the same write as its
// head: one packet, and no second turn of the loop for the body.
constexpr std::uint64_t kInlineFileLimit = 32 * 1024;
// How long the server waits after a failed accept before it tries again:
// at the limit of open files the waiting connection stays in the listen
// queue, and trying at once would spin.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
// Descriptors left to the rest of the process beyond those it holds when
// the server starts (files and sockets the plug-in opens later, programs
// it starts).
constexpr std::size_t kSpareDescriptors = 64;
// Connections an address may always open while places are free, as a
// browser opens six to one site.
constexpr std::size_t kFewConnections = 6;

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
  head += answer.fixed_header_lines;
  // HTTP/1.1 keeps connections unless told otherwise, HTTP/1.0 only when told.
  if (version >= 11 && !keep_alive) head += "Connection: close\r\n";
  if (version < 11 && keep_alive) head += "Connection: keep-alive\r\n";
  head += "Content-Length: ";
  head += std::to_string(length);
  head += "\r\n\r\n";
}

// True when the request names its site once, as a name and an optional
// port (ParseHostHeader); an HTTP/1.0 request may name none. Two Host
// headers could be read as two sites by two readers of the request.
bool HasOneGoodHost(const http::request<http::string_body>& request) {
  const auto hosts = request.count(http::field::host);
  if (hosts == 0) return request.version() < 11;
  if (hosts > 1) return false;
  const beast::string_view host = request[http::field::host];
  return ParseHostHeader(std::string_view(host.data(), host.size())).has_value();
}

// True when the request sends none of the headers that tell whose page made
// it (site_trust.h) twice: one reader could take the first copy and another
// the last.
bool SaysOnceWhoseItIs(const http::request<http::string_body>& request) {
  for (const std::string_view name : {"Origin", "Referer", "Sec-Fetch-Site"}) {
    if (request.count(beast::string_view(name.data(), name.size())) > 1) return false;
  }
  return true;
}

// Reads the whole of `file` into `bytes`; false when it cannot (the file
// shrank or cannot be read).
bool ReadWhole(const FileBody& file, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(file.Length()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(file.Descriptor(), bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(file.First() + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The most connections that fit in the process's limit of open files, each
// holding its socket and a file it sends, beside the descriptors the process
// holds now and a spare for what it opens later.
std::size_t ConnectionsWithinDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  std::size_t open = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
    ++open;
  }
  const std::size_t reserved = open + kSpareDescriptors;
  const auto most = static_cast<std::size_t>(limit.rlim_cur);
  return most > reserved + 2 ? (most - reserved) / 2 : 1;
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
    if (options.max_connections_per_address == 0) options.max_connections_per_address = 1;
    sweep_interval = std::clamp<Clock::duration>(options.head_timeout / 4, std::chrono::milliseconds(10),
                                                 kLongestSweepInterval);
    boost::system::error_code error;
    const auto ip = asio::ip::make_address(address, error);
    const std::string where = address + ":" + std::to_string(port);
    if (error) throw std::runtime_error("cannot listen on " + where + ": not an address");
    const tcp::endpoint endpoint(ip, port);
    acceptor.open(endpoint.protocol(), error);
    if (!error) SetCloseOnExec(acceptor.native_handle());
    if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) throw std::runtime_error("cannot listen on " + where + ": " + error.message());
    bound = acceptor.local_endpoint();
    for (const Options::Watched& each : options.watched) {
      const int copy = each.descriptor < 0 ? -1 : ::fcntl(each.descriptor, F_DUPFD_CLOEXEC, 0);
      if (copy < 0) continue;  // not watched: its owner still looks itself
      watched.push_back({asio::posix::stream_descriptor(context, copy), each.readable});
    }
  }

  // Server thread: accepts while fewer than the most connections are open;
  // at the cap, watches the listen queue for a newcomer to make room for.
  // After a failed accept, waits kAcceptBackoff first.
  void Accept();
  void WatchForNewcomer();
  // Server thread: takes an accepted connection unless its address holds
  // its share already.
  void Admit(Socket socket, const tcp::endpoint& remote);
  // Server thread: for a newcomer waiting at the cap, closes the kept
  // connection idle longest (once it is gone, the newcomer is accepted).
  void MakeRoom();
  // Server thread: a connection turned idle, or ended.
  void SessionIdle() { MakeRoom(); }
  void SessionClosed(const std::string& address);
  // Server thread: closes the connections past their deadline, every
  // sweep_interval.
  void Sweep();
  // Server thread: waits for the watched descriptor's next news.
  void Watch(std::size_t index);

  // Server thread: answers the request at once when the quick handler can,
  // else queues it for the workers.
  void Submit(std::shared_ptr<Session> session, HttpRequest request);
  // Any thread: hands in the answer of a forwarded request. Server thread:
  // writes the answers handed in, until none is left.
  void HandIn(std::shared_ptr<Session> session, HttpAnswer answer);
  void TakeAnswers();
  // Worker thread: takes requests of its queue until the server stops.
  void Work(FairQueue<Job>& queue, std::condition_variable& changed);
  HttpAnswer Answer(Job& job) noexcept;

  asio::io_context context;
  tcp::acceptor acceptor;
  tcp::endpoint bound;
  Handler handler;
  Options options;
  std::thread thread;
  std::vector<std::thread> workers;
  Clock::duration sweep_interval;
  // Server thread only:
  std::size_t connections = 0;
  std::map<std::string, std::size_t> connections_of;  // by client address
  std::vector<std::weak_ptr<Session>> sessions;
  asio::steady_timer sweep{context};
  asio::steady_timer accept_retry{context};
  struct WatchedCopy {
    asio::posix::stream_descriptor copy;
    std::function<void()> readable;
  };
  std::vector<WatchedCopy> watched;
  tcp::endpoint accepted_from;    // the peer of the pending accept
  bool accepting = false;         // an accept is pending
  bool backing_off = false;       // after a failed accept, accept_retry is pending
  bool watching = false;          // a wait for a newcomer is pending
  bool newcomer_waiting = false;  // at the cap, a connection is in the listen queue

  std::mutex jobs_mutex;
  std::condition_variable jobs_changed;
  std::condition_variable slow_jobs_changed;
  FairQueue<Job> jobs;       // by client address; guarded by jobs_mutex
  FairQueue<Job> slow_jobs;  // by client address; guarded by jobs_mutex
  bool stopping = false;     // guarded by jobs_mutex
  std::atomic<bool> stopped{false};

  // Answers of forwarded requests from other threads, taken in turns: a turn
  // is scheduled only when none is (one post, and one wake of the server's
  // thread, for all the answers that come meanwhile).
  std::mutex answers_mutex;
  std::vector<std::pair<std::shared_ptr<Session>, HttpAnswer>> answers;  // guarded by answers_mutex
  bool taking_answers = false;                                           // guarded by answers_mutex
};

// One connection. Owned by its pending operations (and by a worker while its
// request runs); reads the next request only after the answer to the last.
// Server thread only, except that a worker holds it and posts its answer.
class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  struct Ends {
    std::string remote_address;
    std::string local_address;
    unsigned short local_port = 0;
  };

  Session(Impl& server, Socket socket, Ends ends)
      : server_(server), socket_(std::move(socket)), ends_(std::move(ends)) {}
  ~Session() {
    // The last owner may be a worker's job on its way out; once the server
    // stops, its loop is going and nothing is counted any more.
    if (server_.stopped) return;
    asio::post(server_.context,
               [&server = server_, address = std::move(ends_.remote_address)] { server.SessionClosed(address); });
  }

  // Reads the connection's first request.
  void Start() { Read(Phase::kHead); }

  // Writes the answer, head and body in one write, then reads the next
  // request or closes.
  void Answer(HttpAnswer answer) {
    const http::request<http::string_body>& request = parser_->get();
    Write(std::move(answer), request.version(), request.keep_alive(), request.method() == http::verb::head);
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  // Moves the deadline on as the client's bytes come, and closes the
  // connection when it has waited for its client past it.
  void CheckDeadline(Clock::time_point now) {
    if (phase_ == Phase::kIdle && (buffer_.size() > 0 || parser_->got_some())) {
      phase_ = Phase::kHead;
      deadline_ = now + server_.options.head_timeout;
    }
    if (phase_ == Phase::kHead && parser_->is_header_done()) {
      phase_ = Phase::kBody;
      deadline_ = now + server_.options.idle_timeout;
    }
    if (phase_ != Phase::kHandled && now >= deadline_) Close();
  }

  // A kept connection waiting for its next request with nothing received,
  // since when.
  std::optional<Clock::time_point> IdleSince() const {
    if (closed_ || phase_ != Phase::kIdle || buffer_.size() > 0 || parser_->got_some()) return std::nullopt;
    return idle_since_;
  }

 private:
  enum class Phase {
    kHead,     // waiting for a request head
    kIdle,     // a kept connection waiting for its next request
    kBody,     // reading a request's body
    kHandled,  // the request is the server's to answer
    kWriting,  // writing the answer
  };

  // Reads a request; `phase`: kHead for a first request, kIdle for the next
  // on a kept connection (kHead when its bytes are here already).
  void Read(Phase phase) {
    parser_.emplace();
    parser_->header_limit(kHeadLimit);
    parser_->body_limit(kBodyLimit);
    const Clock::time_point now = Clock::now();
    phase_ = buffer_.size() > 0 ? Phase::kHead : phase;
    deadline_ = now + (phase_ == Phase::kHead ? server_.options.head_timeout : server_.options.idle_timeout);
    idle_since_ = now;
    if (phase_ == Phase::kIdle) server_.SessionIdle();
    Parse();
  }

  // Hands the parser the bytes received; once the head is in, sets the
  // body's limit. Reads more only when the parser needs more, and then at
  // once only where the last read filled its piece (more may wait): else
  // once the socket tells it has bytes, so that no read finds none.
  void Parse() {
    for (;;) {
      if (parser_->is_done()) return OnRead({});
      if (buffer_.size() > 0) {
        beast::error_code error;
        const bool head_was_in = parser_->is_header_done();
        const std::size_t used = parser_->put(buffer_.data(), error);
        buffer_.consume(used);
        if (error && error != http::error::need_more) return OnRead(error);
        if (!head_was_in && parser_->is_header_done() && !SetBodyLimit()) return;
        if (!error && used > 0) continue;
      }
      if (drained_) return WaitForBytes();
      if (!ReadSome()) return;
    }
  }

  void WaitForBytes() {
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code waited) {
      if (waited) return self->Close();
      if (self->ReadSome()) self->Parse();
    });
  }

  // Reads what the socket has, up to a piece; true when the parser has more
  // to take (false: the connection is handed on, to a wait or its end).
  bool ReadSome() {
    if (!SetNonBlocking()) {
      Close();
      return false;
    }
    beast::error_code error;
    const std::size_t got = socket_.read_some(buffer_.prepare(kReadPiece), error);
    buffer_.commit(got);
    drained_ = got < kReadPiece;
    if (error == asio::error::would_block || error == asio::error::try_again) {
      WaitForBytes();
      return false;
    }
    if (error == asio::error::eof) {
      // The client ended its side: a request cut short is a bad one.
      beast::error_code ended = http::error::end_of_stream;
      if (parser_->got_some()) {
        ended = {};
        parser_->put_eof(ended);
      }
      if (!ended) return true;
      OnRead(ended);
      return false;
    }
    if (error) {
      Close();
      return false;
    }
    return true;
  }

  // The head is in: the body, within what the request's target may send;
  // false when the request is refused for it.
  bool SetBodyLimit() {
    std::uint64_t limit = kBodyLimit;
    if (server_.options.body_limit) {
      const beast::string_view target = parser_->get().target();
      const std::string_view sent(target.data(), target.size());
      limit = std::min(limit, server_.options.body_limit(sent).value_or(kBodyLimit));
    }
    // A longer body is refused from its announced length, before any of it
    // is read; a chunked one as its chunks pass the limit.
    const auto length = parser_->content_length();
    if (length && *length > limit) {
      OnRead(http::error::body_limit);
      return false;
    }
    parser_->body_limit(limit);
    return true;
  }

  void Write(HttpAnswer answer, unsigned version, bool keep_alive, bool head_only) {
    keep_alive_ = keep_alive;
    const std::uint64_t length = answer.file ? answer.file->Length() : answer.body.size();
    WriteHead(head_, answer, version, keep_alive_, length);
    body_.clear();
    file_.reset();
    if (!head_only && answer.file && length <= kInlineFileLimit) {
      if (!ReadWhole(*answer.file, body_)) return Close();  // the promised length cannot come
    } else if (!head_only) {
      body_ = std::move(answer.body);
      file_ = std::move(answer.file);
      file_sent_ = 0;
    }
    phase_ = Phase::kWriting;
    written_ = 0;
    WriteSome();
  }

  // Writes what is left of the head and body, as much as the socket takes
  // at once (usually all: no wait for the socket), then waits until it takes
  // more; the client has the idle time for each next piece, however long the
  // whole takes it.
  void WriteSome() {
    if (!SetNonBlocking()) return Close();
    deadline_ = Clock::now() + server_.options.idle_timeout;
    std::array<asio::const_buffer, 2> left{asio::buffer(head_), asio::buffer(body_)};
    if (written_ < head_.size()) {
      left[0] += written_;
    } else {
      left[0] = asio::const_buffer();
      left[1] += written_ - head_.size();
    }
    beast::error_code error;
    written_ += socket_.write_some(left, error);
    if (error && error != asio::error::would_block && error != asio::error::try_again) return Close();
    if (written_ < head_.size() + body_.size()) {
      socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code waited) {
        if (waited) return self->Close();
        self->WriteSome();
      });
      return;
    }
    if (file_) return SendFile();
    Written();
  }

  // The socket's own calls (write_some, sendfile) return at once instead of
  // blocking; false when that cannot be set.
  bool SetNonBlocking() {
    if (non_blocking_) return true;
    beast::error_code error;
    socket_.non_blocking(true, error);
    if (!error) socket_.native_non_blocking(true, error);
    non_blocking_ = !error;
    return non_blocking_;
  }

  // The answer is out: the next request, or the end.
  void Written() {
    file_.reset();
    if (refused_) return Linger();
    if (!keep_alive_) return Close();
    // The client sends its next request once it has this answer: the read
    // waits until the socket has it. Bytes already here (requests sent
    // without waiting) are taken at the loop's next turn, so that a client
    // sending many cannot nest the calls.
    if (buffer_.size() == 0 && drained_) return Read(Phase::kIdle);
    asio::post(server_.context, [self = shared_from_this()] { self->Read(Phase::kIdle); });
  }

  // After a refusal, reads what the client still sends until it closes (or
  // the head time passes): closing with unread bytes would reset the
  // connection, and the client could lose the answer.
  void Linger() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    deadline_ = Clock::now() + server_.options.head_timeout;
    Discard();
  }
  void Discard() {
    buffer_.consume(buffer_.size());
    socket_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->Close();
      self->Discard();
    });
  }

  // Sends the file body from the file to the socket, at most kFilePiece
  // each turn of the loop, then waits until the socket takes more; the
  // file's bytes never pass through the server's memory.
  void SendFile() {
    auto& socket = socket_;
    if (!SetNonBlocking()) return Close();
    const std::uint64_t left = file_->Length() - file_sent_;
    if (left == 0) return Written();
    off_t offset = static_cast<off_t>(file_->First() + file_sent_);
    const ssize_t sent = ::sendfile(socket.native_handle(), file_->Descriptor(), &offset,
                                    static_cast<std::size_t>(std::min<std::uint64_t>(left, kFilePiece)));
    if (sent == 0) return Close();  // the file shrank: the promised length cannot come
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Close();
    if (sent > 0) {
      file_sent_ += static_cast<std::uint64_t>(sent);
      deadline_ = Clock::now() + server_.options.idle_timeout;
    }
    socket.async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code waited) {
      if (waited) return self->Close();
      self->SendFile();
    });
  }

  // Answers a request that cannot be read with `status`, then closes.
  void Refuse(int status, std::string reason) {
    refused_ = true;
    Write(PlainAnswer(status, std::move(reason)), 11, false, false);
  }

  void OnRead(beast::error_code error) {
    if (error == http::error::body_limit) return Refuse(413, "Request body too large\n");
    if (error == http::error::header_limit) {
      // The parser takes the request line once it has it whole.
      if (parser_->get().target().empty()) return Refuse(414, "URI too long\n");
      return Refuse(431, "Request header fields too large\n");
    }
    if (error && error.category() == http::make_error_code(http::error::bad_method).category() &&
        error != http::error::end_of_stream && error != http::error::partial_message) {
      return Refuse(400, "Bad request\n");
    }
    if (error) {
      Close();
      return;
    }
    auto& message = parser_->get();
    if (!HasOneGoodHost(message)) return Refuse(400, "Bad request: one Host header, a name and a port, is needed\n");
    if (!message.target().starts_with('/')) return Refuse(400, "Bad request: the target is no path of the site\n");
    if (!SaysOnceWhoseItIs(message)) return Refuse(400, "Bad request: Origin, Referer or Sec-Fetch-Site sent twice\n");
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) {
      request.headers.emplace(std::string(field.name_string()), std::string(field.value()));
    }
    request.body = std::move(message.body());
    request.remote_address = ends_.remote_address;
    request.local_address = ends_.local_address;
    request.local_port = ends_.local_port;
    phase_ = Phase::kHandled;  // the answer is ours to give
    server_.Submit(shared_from_this(), std::move(request));
  }

  Impl& server_;
  Socket socket_;
  Ends ends_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Phase phase_ = Phase::kHead;
  Clock::time_point deadline_;    // while the client is to act
  Clock::time_point idle_since_;  // the start of the current read
  // The answer being written.
  std::string head_;
  std::string body_;
  std::size_t written_ = 0;  // of head_ and body_
  std::shared_ptr<const FileBody> file_;
  std::uint64_t file_sent_ = 0;
  bool keep_alive_ = false;
  bool refused_ = false;       // the request could not be read: the connection ends
  bool non_blocking_ = false;  // the socket is set for our own calls (SetNonBlocking)
  // The last read took all the socket had: the next waits until it has more.
  bool drained_ = true;
  bool closed_ = false;
};

void HttpServer::Impl::Accept() {
  if (accepting || backing_off || stopped || !acceptor.is_open()) return;
  if (connections >= options.max_connections) return WatchForNewcomer();
  if (watching) {
    // The accept below takes the newcomer the wait would report.
    boost::system::error_code ignored;
    acceptor.cancel(ignored);
  }
  newcomer_waiting = false;
  accepting = true;
  acceptor.async_accept(context.get_executor(), accepted_from, [this](boost::system::error_code error, Socket socket) {
    accepting = false;
    if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!error) {
      Admit(std::move(socket), accepted_from);
      return Accept();
    }
    // Out of descriptors (or memory): the connection stays in the listen
    // queue, and an accept at once would fail again.
    backing_off = true;
    accept_retry.expires_after(kAcceptBackoff);
    accept_retry.async_wait([this](boost::system::error_code waited) {
      backing_off = false;
      if (!waited) Accept();
    });
  });
}

void HttpServer::Impl::WatchForNewcomer() {
  if (watching || newcomer_waiting) return;
  watching = true;
  acceptor.async_wait(tcp::acceptor::wait_read, [this](boost::system::error_code error) {
    watching = false;
    if (error || stopped || accepting) return;
    newcomer_waiting = true;
    MakeRoom();
  });
}

void HttpServer::Impl::Admit(Socket socket, const tcp::endpoint& remote) {
  SetCloseOnExec(socket.native_handle());
  Session::Ends ends;
  ends.remote_address = remote.address().to_string();
  // An address holds no more connections than there are places still free
  // (or a browser's few, when fewer are free): however many connections a
  // few addresses open, they leave room for others (n addresses take about
  // n/(n+1) of the places).
  const auto of_address = connections_of.try_emplace(ends.remote_address, 0).first;
  const std::size_t free_places = options.max_connections - std::min(connections, options.max_connections);
  if (of_address->second >= options.max_connections_per_address ||
      of_address->second >= std::max(free_places, kFewConnections)) {
    if (of_address->second == 0) connections_of.erase(of_address);
    return;  // the socket closes here
  }
  boost::system::error_code error;
  const tcp::endpoint local = socket.local_endpoint(error);
  if (error) {
    if (of_address->second == 0) connections_of.erase(of_address);
    return;  // gone already
  }
  ends.local_address = local.address().to_string();
  ends.local_port = local.port();
  ++of_address->second;
  ++connections;
  socket.set_option(tcp::no_delay(true), error);
  auto session = std::make_shared<Session>(*this, std::move(socket), std::move(ends));
  sessions.push_back(session);
  session->Start();
}

void HttpServer::Impl::MakeRoom() {
  if (!newcomer_waiting) return;
  if (connections < options.max_connections) return Accept();
  std::shared_ptr<Session> oldest;
  Clock::time_point oldest_since;
  for (const auto& each : sessions) {
    const auto session = each.lock();
    const auto since = session ? session->IdleSince() : std::nullopt;
    if (since && (!oldest || *since < oldest_since)) {
      oldest = session;
      oldest_since = *since;
    }
  }
  if (!oldest) return;  // the next to turn idle or close makes room
  newcomer_waiting = false;
  oldest->Close();  // its end accepts the newcomer
}

void HttpServer::Impl::SessionClosed(const std::string& address) {
  if (connections > 0) --connections;
  const auto of_address = connections_of.find(address);
  if (of_address != connections_of.end() && --of_address->second == 0) connections_of.erase(of_address);
  Accept();
}

void HttpServer::Impl::Sweep() {
  sweep.expires_after(sweep_interval);
  sweep.async_wait([this](boost::system::error_code error) {
    if (error || stopped) return;
    const Clock::time_point now = Clock::now();
    std::erase_if(sessions, [&](const std::weak_ptr<Session>& each) {
      const auto session = each.lock();
      if (session) session->CheckDeadline(now);
      return !session;
    });
    Sweep();
  });
}

void HttpServer::Impl::Watch(std::size_t index) {
  watched[index].copy.async_wait(asio::posix::stream_descriptor::wait_read,
                                 [this, index](boost::system::error_code error) {
                                   if (error || stopped) return;
                                   try {
                                     watched[index].readable();
                                   } catch (...) {
                                     return;  // its owner looks itself from now on
                                   }
                                   Watch(index);
                                 });
}

void HttpServer::Impl::Submit(std::shared_ptr<Session> session, HttpRequest request) {
  bool decoded = false;
  bool slow = false;
  if (options.quick && request.body.size() <= kQuickBodyLimit) {
    if (!DecodeTarget(request, options.max_fields)) return session->Answer(PlainAnswer(413, "Too many fields\n"));
    try {
      Quick decided = options.quick(request);
      if (decided.answer) return session->Answer(std::move(*decided.answer));
      slow = decided.slow;
    } catch (...) {
      return session->Answer(PlainAnswer(500, "Internal Server Error\n"));
    }
    decoded = true;
    if (options.forward && !slow) {
      // A reply can outlive the server (held by the host thread at shutdown):
      // it keeps the server's state, and its session goes before that state.
      struct Waiting {
        std::shared_ptr<Impl> server;
        std::shared_ptr<Session> session;
      };
      auto waiting = std::make_shared<const Waiting>(Waiting{shared_from_this(), session});
      Reply reply = [waiting](HttpAnswer answer) { waiting->server->HandIn(waiting->session, std::move(answer)); };
      try {
        options.forward(std::move(request), std::move(reply));
      } catch (...) {
        session->Answer(PlainAnswer(500, "Internal Server Error\n"));
      }
      return;
    }
  }
  {
    std::lock_guard lock(jobs_mutex);
    if (stopping) return;
    const std::string owner = request.remote_address;
    (slow ? slow_jobs : jobs).Push(owner, {std::move(session), std::move(request), decoded});
  }
  (slow ? slow_jobs_changed : jobs_changed).notify_one();
}

void HttpServer::Impl::HandIn(std::shared_ptr<Session> session, HttpAnswer answer) {
  bool schedule = false;
  {
    std::lock_guard lock(answers_mutex);
    answers.emplace_back(std::move(session), std::move(answer));
    schedule = !taking_answers;
    taking_answers = true;
  }
  if (schedule) asio::post(context, [this] { TakeAnswers(); });
}

void HttpServer::Impl::TakeAnswers() {
  std::vector<std::pair<std::shared_ptr<Session>, HttpAnswer>> taken;
  for (;;) {
    taken.clear();
    {
      std::lock_guard lock(answers_mutex);
      taken.swap(answers);
      if (taken.empty()) {
        taking_answers = false;
        return;
      }
    }
    for (auto& [session, answer] : taken) session->Answer(std::move(answer));
  }
}

HttpAnswer HttpServer::Impl::Answer(Job& job) noexcept {
  try {
    if (!job.decoded && !DecodeTarget(job.request, options.max_fields)) return PlainAnswer(413, "Too many fields\n");
    return handler(std::move(job.request));
  } catch (...) {
    return PlainAnswer(500, "Internal Server Error\n");
  }
}

void HttpServer::Impl::Work(FairQueue<Job>& queue, std::condition_variable& changed) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(jobs_mutex);
      changed.wait(lock, [&] { return stopping || !queue.Empty(); });
      if (stopping) return;
      job = queue.Pop();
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
std::size_t HttpServer::MaxConnections() const { return impl_->options.max_connections; }

std::size_t HttpServer::QueuedRequests() const {
  std::lock_guard lock(impl_->jobs_mutex);
  return impl_->jobs.Size() + impl_->slow_jobs.Size();
}

void HttpServer::Start() {
  impl_->options.max_connections = std::min(impl_->options.max_connections, ConnectionsWithinDescriptorLimit());
  for (std::size_t i = 0; i < impl_->options.workers; ++i) {
    impl_->workers.emplace_back([this] { impl_->Work(impl_->jobs, impl_->jobs_changed); });
  }
  for (std::size_t i = 0; i < impl_->options.slow_workers; ++i) {
    impl_->workers.emplace_back([this] { impl_->Work(impl_->slow_jobs, impl_->slow_jobs_changed); });
  }
  asio::post(impl_->context, [this] {
    for (std::size_t i = 0; i < impl_->watched.size(); ++i) impl_->Watch(i);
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
    impl_->jobs.Clear();
    impl_->slow_jobs.Clear();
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
