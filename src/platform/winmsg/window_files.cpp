/*
 * Keeps each window as two files named after its handle, a socket that takes messages and an info
 * file that describes it. WriteInfo and ReadInfo are counterparts: order, class name and title
 * take one line each, percent-encoded so that a name cannot break the lines. Connect is the common
 * way to a window's socket, and Probe uses it to tell a live window from a dead one. Nothing is
 * cached here; the folder itself is the state that programs share.
 */
#include "platform/winmsg/window_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/replaced_file.h"
#include "common/text.h"

namespace kvo::winmsg::files {
namespace {

// Percent-encodes bytes that would break the line format of the info file.
std::string EncodeLine(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The percent sign is encoded too, so decoding gives back the exact text: "50%" plus a newline
    // becomes "50%25%0A". Bytes from 0x80 up, such as UTF-8 letters, pass unchanged; as a signed
    // char they would be negative and fall below 0x20.
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

sockaddr_un SocketAddress(const std::filesystem::path& socket_path) {
  CheckSocketPathLength(socket_path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = socket_path.native();
  // The check above keeps this copy inside sun_path, and the zeroed struct supplies the closing
  // null byte.
  std::memcpy(address.sun_path, text.data(), text.size());
  return address;
}

}  // namespace

std::filesystem::path SocketPath(const std::filesystem::path& folder, Hwnd window) {
  return folder / (std::to_string(window) + ".sock");
}

std::filesystem::path InfoPath(const std::filesystem::path& folder, Hwnd window) {
  return folder / (std::to_string(window) + ".info");
}

void CheckSocketPathLength(const std::filesystem::path& socket_path) {
  // Equal length is refused as well, to leave room for the null byte. On Linux sun_path has 108
  // bytes, so 107 is the longest path.
  if (socket_path.native().size() >= sizeof(sockaddr_un{}.sun_path)) {
    throw std::runtime_error("window socket path too long: " + socket_path.native());
  }
}

std::optional<Hwnd> HandleOfInfoFile(const std::filesystem::path& file_name) {
  const std::string name = file_name.filename().native();
  constexpr std::string_view kSuffix = ".info";
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return std::nullopt;
  const std::string_view digits(name.data(), name.size() - kSuffix.size());
  Hwnd handle = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), handle);
  if (error != std::errc() || end != digits.data() + digits.size() || handle <= 0) return std::nullopt;
  // Each handle has one valid name, so InfoPath leads back to the same file: "007.info" parses as
  // 7, but "7" differs from "007".
  if (std::to_string(handle) != digits) return std::nullopt;  // no leading zeros or signs
  return handle;
}

std::int64_t TopOrder() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Nanoseconds since the epoch: 5 s and 20 ns give 5000000020. The system clock is shared, so
  // values from different programs can be compared.
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void WriteInfo(const std::filesystem::path& folder, Hwnd window, const WindowInfo& info) {
  const std::string text = std::to_string(info.order) + '\n' + EncodeLine(info.class_name) + '\n' +
                           EncodeLine(info.title) + '\n';
  try {
    ReplaceFileContents(InfoPath(folder, window), text);
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(std::string("cannot write window info: ") + error.what());
  }
}

std::optional<WindowInfo> ReadInfo(const std::filesystem::path& folder, Hwnd window) {
  std::ifstream in(InfoPath(folder, window), std::ios::binary);
  if (!in) return std::nullopt;
  std::string order_line, class_line, title_line;
  // An empty name still counts as a line because its newline is there; a file with fewer than
  // three lines is refused.
  if (!std::getline(in, order_line) || !std::getline(in, class_line) || !std::getline(in, title_line)) {
    return std::nullopt;
  }
  WindowInfo info;
  const auto [end, error] = std::from_chars(order_line.data(), order_line.data() + order_line.size(), info.order);
  if (error != std::errc()) return std::nullopt;
  info.class_name = PercentDecode(class_line);
  info.title = PercentDecode(title_line);
  return info;
}

ConnectOutcome Connect(const std::filesystem::path& socket_path, std::chrono::steady_clock::time_point deadline,
                       FileDescriptor& connection) {
  const sockaddr_un address = SocketAddress(socket_path);
  for (;;) {
    // Each attempt uses a new socket, and `connection` is set only on success.
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.IsOpen()) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      connection = std::move(fd);
      return ConnectOutcome::kConnected;
    }
    if (errno != EAGAIN && errno != EINTR) return ConnectOutcome::kGone;
    // The window's backlog is full: it lives but is slow to take messages.
    if (std::chrono::steady_clock::now() >= deadline) return ConnectOutcome::kBusy;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Liveness Probe(const std::filesystem::path& folder, Hwnd window) {
  FileDescriptor connection;
  const auto outcome = Connect(SocketPath(folder, window), std::chrono::steady_clock::now(), connection);
  return outcome == ConnectOutcome::kGone ? Liveness::kDead : Liveness::kAlive;
}

void RemoveWindowFiles(const std::filesystem::path& folder, Hwnd window) noexcept {
  std::error_code ignored;
  // A missing file is no error here, as another program's lookup may have removed it already.
  std::filesystem::remove(InfoPath(folder, window), ignored);
  std::filesystem::remove(SocketPath(folder, window), ignored);
}

}  // namespace kvo::winmsg::files
