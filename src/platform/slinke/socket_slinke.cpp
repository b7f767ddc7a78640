// The Slink-e control over a Unix-domain socket: the control listens, the
// jukebox program connects, one line per command or notification.

#include <sys/stat.h>

#include <deque>
#include <optional>
#include <stdexcept>

#include "common/asio.h"
#include "platform/slinke/slinke.h"
#include "platform/winmsg/winmsg.h"

namespace kvo::slinke {
namespace {

namespace asio = boost::asio;
using Protocol = asio::local::stream_protocol;

class SocketSlinke final : public SlinkeControl {
 public:
  SocketSlinke(asio::io_context& context, const std::filesystem::path& socket_path)
      : impl_(std::make_shared<Impl>(context, socket_path)) {
    impl_->Listen();
  }
  ~SocketSlinke() override { impl_->Shut(); }

  void Initialize() override {}
  void SetProperty2(std::int32_t) override {}
  void DefineDevice(const std::string&, const std::string&, std::int32_t, std::int32_t, std::int32_t) override {}
  void AddDevice(const std::string&, const std::string&, std::int32_t, std::int32_t, std::int32_t) override {}
  std::int32_t Send(const std::string& command) override { return impl_->SendLine(command) ? 1 : 0; }
  void Notify(const std::string& device, const std::string& option) override {
    impl_->SendLine(device + ":" + option);
  }
  void Close() override { impl_->Shut(); }
  void SetNotificationHandler(NotificationHandler handler) override { impl_->handler = std::move(handler); }

 private:
  // Shared with the pending handlers, which find it closed once the control
  // is gone.
  struct Impl : std::enable_shared_from_this<Impl> {
    Impl(asio::io_context& context, std::filesystem::path path)
        : context(context), acceptor(context), path(std::move(path)) {}

    asio::io_context& context;
    Protocol::acceptor acceptor;
    std::filesystem::path path;
    std::optional<Protocol::socket> peer;
    // Counts connections, so handlers of a replaced one know they are stale.
    std::uint64_t generation = 0;
    asio::streambuf input{kMaxLine};
    std::deque<std::string> output;
    bool writing = false;
    bool open = false;
    NotificationHandler handler;

    void Listen() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);  // left behind by an earlier run
      boost::system::error_code error;
      acceptor.open(Protocol(), error);
      if (!error) acceptor.bind(Protocol::endpoint(path.native()), error);
      if (!error) ::chmod(path.c_str(), 0600);
      if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
      if (error) {
        acceptor.close(error);
        throw std::runtime_error("cannot listen for the jukebox on " + path.native());
      }
      open = true;
      Accept();
    }

    void Accept() {
      acceptor.async_accept([self = shared_from_this()](const boost::system::error_code& error,
                                                        Protocol::socket socket) {
        if (!self->open) return;
        if (!error) self->Take(std::move(socket));
        self->Accept();
      });
    }

    // A new jukebox replaces the old one.
    void Take(Protocol::socket socket) {
      DropPeer();
      peer.emplace(std::move(socket));
      ++generation;
      Read();
    }

    void DropPeer() {
      if (!peer) return;
      boost::system::error_code ignored;
      peer->close(ignored);
      peer.reset();
      output.clear();
      writing = false;
      input.consume(input.size());
      ++generation;
    }

    void Read() {
      asio::async_read_until(
          *peer, input, '\n',
          [self = shared_from_this(), current = generation](const boost::system::error_code& error, std::size_t) {
            if (!self->open || current != self->generation) return;
            if (error) {
              self->DropPeer();  // gone, or a line beyond kMaxLine
              return;
            }
            std::istream stream(&self->input);
            std::string line;
            std::getline(stream, line);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (self->handler) self->handler(0, line);
            if (self->open && current == self->generation) self->Read();
          });
    }

    bool SendLine(const std::string& text) {
      if (!open || !peer) return false;
      if (text.find_first_of("\r\n") != std::string::npos) return false;
      output.push_back(text + "\n");
      if (!writing) Write();
      return true;
    }

    void Write() {
      writing = true;
      asio::async_write(*peer, asio::buffer(output.front()),
                        [self = shared_from_this(), current = generation](const boost::system::error_code& error,
                                                                          std::size_t) {
                          if (!self->open || current != self->generation) return;
                          if (error) {
                            self->DropPeer();
                            return;
                          }
                          self->output.pop_front();
                          self->writing = false;
                          if (!self->output.empty()) self->Write();
                        });
    }

    void Shut() noexcept {
      if (!open) return;
      open = false;
      DropPeer();
      boost::system::error_code ignored;
      acceptor.close(ignored);
      std::error_code removed;
      std::filesystem::remove(path, removed);
    }
  };

  std::shared_ptr<Impl> impl_;
};

}  // namespace

std::filesystem::path DefaultSocketPath() { return winmsg::Desktop::Default().Folder() / "slinke.sock"; }

std::unique_ptr<SlinkeControl> OpenSocketSlinke(asio::io_context& context, const std::filesystem::path& socket_path) {
  return std::make_unique<SocketSlinke>(context, socket_path);
}

}  // namespace kvo::slinke
