#include "platform/host/server/http_server.h"

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "common/asio.h"
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace kvo::host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::uint64_t kBodyLimit = 8 * 1024 * 1024;
constexpr auto kIdleTimeout = std::chrono::seconds(60);

}  // namespace

struct HttpServer::Impl {
  class Session;

  Impl(const std::string& address, unsigned short port, Handler on_request)
      : acceptor(context), handler(std::move(on_request)) {
    boost::system::error_code error;
    const auto ip = asio::ip::make_address(address, error);
    const std::string where = address + ":" + std::to_string(port);
    if (error) throw std::runtime_error("cannot listen on " + where + ": not an address");
    const tcp::endpoint endpoint(ip, port);
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) throw std::runtime_error("cannot listen on " + where + ": " + error.message());
    bound = acceptor.local_endpoint();
  }

  void Accept();

  // Runs the handler on a worker thread and hands the answer back to the
  // server's thread.
  void Dispatch(std::shared_ptr<Session> session, HttpRequest request);
  void JoinFinishedWorkers();

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  asio::io_context context;
  tcp::acceptor acceptor;
  tcp::endpoint bound;
  Handler handler;
  std::thread thread;
  std::mutex workers_mutex;
  std::list<Worker> workers;  // guarded by workers_mutex
  std::atomic<bool> stopping{false};
};

class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

  void Read() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(kIdleTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
  }

  void Answer(HttpAnswer answer) {
    const http::request<http::string_body>& request = parser_->get();
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(answer.status), request.version());
    response->set(http::field::server, "kvohost");
    response->set(http::field::content_type, answer.content_type);
    for (const auto& [name, value] : answer.headers) response->insert(name, value);
    response->keep_alive(request.keep_alive());
    const std::size_t length = answer.body.size();
    if (request.method() != http::verb::head) response->body() = std::move(answer.body);
    response->content_length(length);
    stream_.expires_after(kIdleTimeout);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                        if (error || !response->keep_alive()) {
                          self->Close();
                          return;
                        }
                        self->Read();
                      });
  }

 private:
  void OnRead(beast::error_code error) {
    if (error == http::error::body_limit) {
      HttpAnswer too_large;
      too_large.status = 413;
      too_large.content_type = "text/plain; charset=utf-8";
      too_large.body = "Request body too large\n";
      parser_->get().keep_alive(false);
      Answer(std::move(too_large));
      return;
    }
    if (error) {
      Close();
      return;
    }
    const auto& message = parser_->get();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) {
      request.headers.emplace(std::string(field.name_string()), std::string(field.value()));
    }
    request.body = message.body();
    beast::error_code ignored;
    const auto remote = stream_.socket().remote_endpoint(ignored);
    const auto local = stream_.socket().local_endpoint(ignored);
    request.remote_address = remote.address().to_string();
    request.local_address = local.address().to_string();
    request.local_port = local.port();
    DecodeTarget(request);
    stream_.expires_never();
    server_.Dispatch(shared_from_this(), std::move(request));
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void HttpServer::Impl::Accept() {
  acceptor.async_accept(context, [this](boost::system::error_code error, tcp::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!error) std::make_shared<Session>(*this, std::move(socket))->Read();
    Accept();
  });
}

void HttpServer::Impl::Dispatch(std::shared_ptr<Session> session, HttpRequest request) {
  JoinFinishedWorkers();
  if (stopping) return;
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(workers_mutex);
  workers.push_back({std::thread([this, session, done, request = std::move(request)]() mutable {
                       HttpAnswer answer = handler(request);
                       asio::post(context, [session, answer = std::move(answer)]() mutable {
                         session->Answer(std::move(answer));
                       });
                       *done = true;
                     }),
                     done});
}

void HttpServer::Impl::JoinFinishedWorkers() {
  std::lock_guard lock(workers_mutex);
  for (auto it = workers.begin(); it != workers.end();) {
    if (*it->done) {
      it->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
}

HttpServer::HttpServer(const std::string& address, unsigned short port, Handler handler)
    : impl_(std::make_unique<Impl>(address, port, std::move(handler))) {}

HttpServer::~HttpServer() { Stop(); }

std::string HttpServer::Address() const { return impl_->bound.address().to_string(); }
unsigned short HttpServer::Port() const { return impl_->bound.port(); }

void HttpServer::Start() {
  impl_->Accept();
  impl_->thread = std::thread([this] { impl_->context.run(); });
}

void HttpServer::Stop() {
  if (impl_->stopping.exchange(true)) return;
  asio::post(impl_->context, [this] {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
  });
  std::list<Impl::Worker> workers;
  {
    std::lock_guard lock(impl_->workers_mutex);
    workers.swap(impl_->workers);
  }
  for (auto& worker : workers) worker.thread.join();
  impl_->context.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace kvo::host
