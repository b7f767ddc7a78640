// The serving side of window messages: a listening socket on an io_context
// that takes one connection (one message) at a time, in arrival order.

#include "platform/winmsg/winmsg.h"

#include <array>
#include <cstring>
#include <random>
#include <stdexcept>

#include "common/asio.h"
#include "common/file_descriptor.h"
#include "platform/winmsg/window_files.h"
#include "platform/winmsg/wire.h"

namespace kvo::winmsg {
namespace {

namespace asio = boost::asio;
using Protocol = asio::local::stream_protocol;

// A sender writes its whole message at once; one that stalls longer is dropped.
constexpr std::chrono::milliseconds kReadTimeout{2000};

// Handles run from 0x10000 to 0x7FFFFFFF, so they are positive and never 0, which Impl uses for
// "no handle yet".
Hwnd RandomHandle() {
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<Hwnd> distribution(0x10000, 0x7FFFFFFF);
  return distribution(generator);
}

}  // namespace

// Runs one chain of steps: Accept, ReadHeader, ReadData, Dispatch, Finish and back to Accept. As
// only one connection is served at a time, the steps share a single connection, header and data
// buffer. Each pending operation holds a shared pointer to the Impl, so it may outlive its Window;
// handlers check `open` to stop after a Close.
struct Window::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& context, std::filesystem::path folder, std::string class_name, std::string title,
       Handler handler)
      : acceptor(context),
        timer(context),
        folder(std::move(folder)),
        class_name(std::move(class_name)),
        title(std::move(title)),
        handler(std::move(handler)) {}

  Protocol::acceptor acceptor;
  asio::steady_timer timer;
  // Accept puts a fresh socket here for each connection.
  std::optional<Protocol::socket> connection;
  // These buffers are members because asynchronous reads and writes use them after the method that
  // started them has returned.
  wire::Header header;
  std::string data;
  std::array<char, wire::kResultSize> answer{};

  std::filesystem::path folder;
  std::string class_name;
  std::string title;
  Handler handler;
  Hwnd handle = 0;
  std::int64_t order = 0;
  bool open = false;
  // True while the handler runs: a Close from the handler keeps the
  // connection, so the message is still answered.
  bool dispatching = false;

  void Open() {
    for (int attempt = 0; attempt < 100 && handle == 0; ++attempt) {
      const Hwnd candidate = RandomHandle();
      const std::filesystem::path path = files::SocketPath(folder, candidate);
      files::CheckSocketPathLength(path);
      boost::system::error_code error;
      acceptor.open(Protocol(), error);
      // Binding creates the socket file and fails if the path exists. That claims the handle among
      // all programs using the folder, with no separate check beforehand.
      if (!error) acceptor.bind(Protocol::endpoint(path.native()), error);
      if (error) {
        acceptor.close(error);
        continue;  // handle taken (or left behind by a dead program): try another
      }
      SetCloseOnExec(acceptor.native_handle());
      acceptor.listen(asio::socket_base::max_listen_connections, error);
      if (error) {
        acceptor.close(error);
        std::error_code ignored;
        // The bind above already created the file, so it has to go or the handle would stay taken.
        std::filesystem::remove(path, ignored);
        throw std::runtime_error("cannot listen on window socket " + path.native());
      }
      handle = candidate;
    }
    if (handle == 0) throw std::runtime_error("no free window handle in " + folder.native());
    // Set before WriteInfo, because Close does nothing on a window that is not open and the catch
    // below needs it to clean up. The info file is written last, so whoever finds the window can
    // already connect.
    open = true;
    order = files::TopOrder();
    try {
      WriteInfo();
    } catch (...) {
      Close();
      throw;
    }
  }

  void WriteInfo() { files::WriteInfo(folder, handle, files::WindowInfo{order, class_name, title}); }

  void Close() noexcept {
    if (!open) return;
    // Cleared first, so that handlers already queued see a closed window, and a second Close
    // returns at once.
    open = false;
    boost::system::error_code ignored;
    timer.cancel(ignored);
    acceptor.close(ignored);
    // During a dispatch the connection is left alone; Dispatch closes it after the answer, or
    // directly for a post.
    if (connection && !dispatching) connection->close(ignored);
    // The info file goes first: from then on no lookup finds the window.
    files::RemoveWindowFiles(folder, handle);
  }

  void Accept() {
    if (!open) return;
    connection.emplace(acceptor.get_executor());
    acceptor.async_accept(*connection, [self = shared_from_this()](const boost::system::error_code& error) {
      // Closing the acceptor aborts the pending accept. The test of `open` covers an accept that
      // had already completed when Close ran.
      if (error == asio::error::operation_aborted || !self->open) return;
      if (error) return self->Accept();
      SetCloseOnExec(self->connection->native_handle());
      self->ReadHeader();
    });
  }

  // Ends one connection, whether it was served, failed or timed out, and starts waiting for the
  // next. Without this call the window would take no further messages.
  void Finish() {
    timer.cancel();
    boost::system::error_code ignored;
    if (connection) connection->close(ignored);
    Accept();
  }

  void StartReadTimer() {
    // Started once per connection, so header and data share the same two seconds. On expiry the
    // pending read is cancelled; its handler then gets an error and calls Finish.
    timer.expires_after(kReadTimeout);
    timer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
      if (error == asio::error::operation_aborted || !self->open) return;
      boost::system::error_code ignored;
      if (self->connection) self->connection->cancel(ignored);
    });
  }

  void ReadHeader() {
    StartReadTimer();
    asio::async_read(*connection, asio::buffer(&header, sizeof header),
                     [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                       if (!self->open) return;
                       // A connection that closes without a message is a liveness probe.
                       if (error || !wire::IsValid(self->header)) return self->Finish();
                       self->ReadData();
                     });
  }

  void ReadData() {
    // The size comes from the header, which ReadHeader has put through wire::IsValid. For size
    // zero the read completes without waiting for the sender.
    data.assign(header.data_size, '\0');
    asio::async_read(*connection, asio::buffer(data),
                     [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                       if (!self->open) return;
                       if (error) return self->Finish();
                       // Stopped before the handler runs. Otherwise a handler slower than the
                       // timeout would let the timer cancel the connection while the answer is
                       // being written.
                       self->timer.cancel();
                       self->Dispatch();
                     });
  }

  void Dispatch() {
    const Message message{header.msg, header.wparam, header.lparam, std::move(data)};
    Result result = 0;
    dispatching = true;
    try {
      // Runs on the io_context's thread, so no other message to this window is taken until it
      // returns. A missing handler or one that throws answers 0, and the exception does not reach
      // the io_context.
      if (handler) result = handler(message);
    } catch (...) {
      result = 0;
    }
    dispatching = false;
    // A post gets no answer. If the handler closed the window, Finish is skipped, as there is
    // nothing more to accept, and the connection is closed here.
    if (header.kind != wire::kSend || !connection || !connection->is_open()) {
      if (open) {
        Finish();
      } else if (connection) {
        boost::system::error_code ignored;
        connection->close(ignored);
      }
      return;
    }
    std::memcpy(answer.data(), &result, sizeof result);
    asio::async_write(*connection, asio::buffer(answer),
                      [self = shared_from_this()](const boost::system::error_code&, std::size_t) {
                        if (self->open) {
                          self->Finish();
                        } else if (self->connection) {
                          boost::system::error_code ignored;
                          self->connection->close(ignored);
                        }
                      });
  }
};

Window::Window(boost::asio::io_context& context, const Desktop& desktop, std::string class_name, std::string title,
               Handler handler)
    : impl_(std::make_shared<Impl>(context, desktop.Folder(), std::move(class_name), std::move(title),
                                   std::move(handler))) {
  // Open and Accept run after make_shared because shared_from_this does not work inside Impl's own
  // constructor. If Open throws, no Window comes into being.
  impl_->Open();
  impl_->Accept();
}

Window::~Window() { impl_->Close(); }

Hwnd Window::Handle() const noexcept { return impl_->handle; }
const std::string& Window::ClassName() const noexcept { return impl_->class_name; }
const std::string& Window::Title() const noexcept { return impl_->title; }
bool Window::IsOpen() const noexcept { return impl_->open; }

void Window::SetTitle(std::string title) {
  if (title == impl_->title) return;
  impl_->title = std::move(title);
  // A closed window only changes its member; writing would bring back the info file that Close
  // removed.
  if (impl_->open) impl_->WriteInfo();
}

void Window::BringToTop() {
  // The order is the current time, so the newest caller ranks first in Desktop::Windows once the
  // info file is rewritten.
  impl_->order = files::TopOrder();
  if (impl_->open) impl_->WriteInfo();
}

void Window::Close() noexcept { impl_->Close(); }

}  // namespace kvo::winmsg
