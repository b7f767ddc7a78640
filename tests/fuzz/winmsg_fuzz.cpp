// Window messages: the bytes a window's socket receives from any program of
// the user, and the info files and file names of the windows folder. A
// window hands its handler exactly the message a well-formed sender wrote and
// nothing for anything else; a sender's message arrives unchanged; an info
// file written reads back the same.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/asio.h"
#include "common/file_descriptor.h"
#include "fuzz_target.h"
#include "platform/winmsg/window_files.h"
#include "platform/winmsg/winmsg.h"
#include "platform/winmsg/wire.h"

namespace winmsg = kvo::winmsg;

namespace {

// What the test window answers a sent message: a value both sides compute
// the same way, wrapping instead of overflowing for any message and lparam.
winmsg::Result AnswerOf(std::uint32_t msg, winmsg::Param lparam) {
  return static_cast<winmsg::Result>(static_cast<std::uint64_t>(msg) * 3 + static_cast<std::uint64_t>(lparam));
}

// One window served on its own thread, recording what its handler gets.
struct Served {
  Served() : desktop(kvo::fuzz::ProcessFolder("winmsg") / "windows") {
    window.emplace(context, desktop, "KvoFuzzWindow", "fuzz", [this](const winmsg::Message& message) {
      std::lock_guard lock(mutex);
      received = message;
      return AnswerOf(message.msg, message.lparam);
    });
    thread = std::thread([this] { context.run(); });
  }
  ~Served() {
    boost::asio::post(context, [this] { window.reset(); });
    work.reset();
    thread.join();
  }

  std::optional<winmsg::Message> Take() {
    std::lock_guard lock(mutex);
    std::optional<winmsg::Message> taken = std::move(received);
    received.reset();
    return taken;
  }

  boost::asio::io_context context;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{
      boost::asio::make_work_guard(context)};
  winmsg::Desktop desktop;
  std::optional<winmsg::Window> window;
  std::thread thread;
  std::mutex mutex;
  std::optional<winmsg::Message> received;
};

// Writes the bytes to the window's socket as a sender would, then reads its
// answer until it closes.
std::string Deliver(const std::filesystem::path& socket_path, std::string_view bytes) {
  const kvo::FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int fd = connection.Get();
  KVO_FUZZ_CHECK(fd >= 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.native().size());
  int connected;
  do {
    connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  KVO_FUZZ_CHECK(connected == 0);
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;  // libFuzzer's timer signal
    if (n <= 0) break;                      // the window closed early: it read all it wanted
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[64];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno != ECONNRESET) {
        std::fprintf(stderr, "recv: %s after %zu answer bytes\n", std::strerror(errno), answer.size());
      }
      KVO_FUZZ_CHECK(n == 0 || errno == ECONNRESET);  // never the time-out: the window always ends it
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return answer;
}

void CheckRawBytes(Served& served, std::string_view bytes) {
  const std::string answer = Deliver(winmsg::files::SocketPath(served.desktop.Folder(), served.window->Handle()), bytes);
  const std::optional<winmsg::Message> got = served.Take();

  winmsg::wire::Header header;
  const bool whole_header = bytes.size() >= winmsg::wire::kHeaderSize;
  if (whole_header) std::memcpy(&header, bytes.data(), sizeof header);
  const bool complete = whole_header && winmsg::wire::IsValid(header) &&
                        bytes.size() - winmsg::wire::kHeaderSize >= header.data_size;
  if (!complete) {
    KVO_FUZZ_CHECK(!got.has_value());
    KVO_FUZZ_CHECK(answer.empty());
    return;
  }
  KVO_FUZZ_CHECK(got.has_value());
  KVO_FUZZ_CHECK(got->msg == header.msg && got->wparam == header.wparam && got->lparam == header.lparam);
  KVO_FUZZ_CHECK(got->data == bytes.substr(winmsg::wire::kHeaderSize, header.data_size));
  if (header.kind == winmsg::wire::kSend) {
    const winmsg::Result expected = AnswerOf(header.msg, header.lparam);
    KVO_FUZZ_CHECK(answer.size() == winmsg::wire::kResultSize);
    KVO_FUZZ_CHECK(std::memcmp(answer.data(), &expected, sizeof expected) == 0);
  } else {
    KVO_FUZZ_CHECK(answer.empty());
  }
}

void CheckSent(Served& served, std::string_view bytes) {
  winmsg::Message message;
  if (bytes.size() >= 4) std::memcpy(&message.msg, bytes.data(), 4);
  message.wparam = static_cast<winmsg::Param>(bytes.size());
  message.lparam = -7;
  message.data = std::string(bytes.substr(std::min<std::size_t>(bytes.size(), 4)));
  const auto result = served.desktop.TrySendMessage(served.window->Handle(), message);
  KVO_FUZZ_CHECK(result == AnswerOf(message.msg, message.lparam));
  const std::optional<winmsg::Message> got = served.Take();
  KVO_FUZZ_CHECK(got && got->msg == message.msg && got->wparam == message.wparam && got->lparam == message.lparam &&
                 got->data == message.data);
}

void CheckInfoFiles(std::string_view bytes) {
  static const std::filesystem::path folder = [] {
    std::filesystem::path made = kvo::fuzz::ProcessFolder("winmsg") / "info";
    std::filesystem::create_directories(made);
    return made;
  }();
  constexpr winmsg::Hwnd kHandle = 4242;

  // An info file of any content.
  {
    std::FILE* file = std::fopen(winmsg::files::InfoPath(folder, kHandle).c_str(), "wb");
    KVO_FUZZ_CHECK(file != nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  winmsg::files::ReadInfo(folder, kHandle);

  // Written and read back: the same class name and title, whatever they hold.
  const std::size_t half = bytes.size() / 2;
  const winmsg::files::WindowInfo info{static_cast<std::int64_t>(bytes.size()) - 5, std::string(bytes.substr(0, half)),
                                       std::string(bytes.substr(half))};
  winmsg::files::WriteInfo(folder, kHandle, info);
  const auto read = winmsg::files::ReadInfo(folder, kHandle);
  KVO_FUZZ_CHECK(read && read->order == info.order && read->class_name == info.class_name &&
                 read->title == info.title);

  // A file name of the folder names a handle only in its one canonical form.
  if (const auto handle = winmsg::files::HandleOfInfoFile(std::string(bytes))) {
    KVO_FUZZ_CHECK(*handle > 0 && std::filesystem::path(std::string(bytes)).filename() ==
                                      std::to_string(*handle) + ".info");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Served served;
  const std::string_view bytes = kvo::fuzz::Bytes(data, size);
  CheckRawBytes(served, bytes);
  CheckSent(served, bytes);
  CheckInfoFiles(bytes);
  return 0;
}
