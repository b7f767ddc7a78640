// The Slink-e control over a Unix-domain socket: the control listens, the
// jukebox program connects, one line per command or notification.

#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "common/asio.h"
#include "platform/slinke/slinke.h"
#include "platform/winmsg/winmsg.h"

namespace kvo::slinke {
namespace {

namespace asio = boost::asio;
using Protocol = asio::local::stream_protocol;

// Whether a program of this computer listens on the Unix-domain socket at
// `path`, as the kernel's table of such sockets says. (Connecting to find out
// would look like a jukebox to the program listening there.)
bool IsListenedOn(const std::filesystem::path& path) {
  constexpr unsigned long kAcceptingConnections = 0x10000;  // __SO_ACCEPTCON
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    // Num RefCount Protocol Flags Type St Inode Path; the path may hold blanks.
    std::istringstream fields(line);
    std::string num, references, protocol, flags, type, state, inode;
    if (!(fields >> num >> references >> protocol >> flags >> type >> state >> inode)) continue;
    std::string listed;
    std::getline(fields >> std::ws, listed);
    if (listed != path.native()) continue;
    if (std::strtoul(flags.c_str(), nullptr, 16) & kAcceptingConnections) return true;
  }
  return false;
}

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
  bool Sending() const noexcept override { return impl_->peer.has_value() && impl_->writing; }
  void SetNotificationHandler(NotificationHandler handler) override { impl_->handler = std::move(handler); }
  void SetLinkEndedHandler(LinkEndedHandler handler) override { impl_->link_ended = std::move(handler); }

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
    std::optional<std::pair<dev_t, ino_t>> made;  // the socket file this control made
    NotificationHandler handler;
    LinkEndedHandler link_ended;

    void Listen() {
      RemoveStaleSocket();
      boost::system::error_code error;
      acceptor.open(Protocol(), error);
      if (!error) acceptor.bind(Protocol::endpoint(path.native()), error);
      if (!error) ::chmod(path.c_str(), 0600);
      if (!error) made = Identity();
      if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
      if (error) {
        acceptor.close(error);
        RemoveOwnSocket();
        throw std::runtime_error("cannot listen for the jukebox on " + path.native());
      }
      open = true;
      Accept();
    }

    // A socket at the path that a program still listens on is left alone
    // (throws: this program cannot link the jukebox); one that nobody
    // answers was left behind by an earlier run and goes.
    void RemoveStaleSocket() {
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return;  // nothing, or no socket: bind says
      if (IsListenedOn(path)) {
        throw std::runtime_error("another program is linked to the jukebox through " + path.native() +
                                 ", this one cannot link to it");
      }
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }

    // Device and inode of the file at the path; nothing when there is none.
    std::optional<std::pair<dev_t, ino_t>> Identity() const {
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
      return std::pair(info.st_dev, info.st_ino);
    }

    // Removes the socket this control made, and nothing another program put there since.
    void RemoveOwnSocket() noexcept {
      if (made && Identity() == made) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
      }
      made.reset();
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

    // The jukebox's link ended of itself.
    void PeerGone() {
      DropPeer();
      if (open && link_ended) link_ended();
    }

    void Read() {
      asio::async_read_until(
          *peer, input, '\n',
          [self = shared_from_this(), current = generation](const boost::system::error_code& error, std::size_t) {
            if (!self->open || current != self->generation) return;
            if (error) {
              self->PeerGone();  // gone, or a line beyond kMaxLine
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
                          if (current != self->generation) return;
                          if (error) {
                            self->PeerGone();
                            return;
                          }
                          self->output.pop_front();
                          self->writing = false;
                          if (!self->output.empty()) {
                            self->Write();
                          } else if (!self->open) {
                            self->DropPeer();  // closed meanwhile: the lines sent before are out
                          }
                        });
    }

    // No call or notification after this; lines already sent still go out
    // before the jukebox's connection closes.
    void Shut() noexcept {
      if (!open) return;
      open = false;
      if (!writing) DropPeer();
      boost::system::error_code ignored;
      acceptor.close(ignored);
      RemoveOwnSocket();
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
