// Lookups and messages: the sending side of window messages.

#include "platform/winmsg/winmsg.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "common/folder_look.h"
#include "common/text.h"
#include "platform/winmsg/window_files.h"
#include "platform/winmsg/wire.h"

namespace kvo::winmsg {
namespace {

using Clock = std::chrono::steady_clock;

// Bounds the connect and the write of PostMessage together; a post does not wait for the window's
// handler.
constexpr std::chrono::milliseconds kPostTimeout{1000};

// Waits until the descriptor is ready for `events`; false at the deadline.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // The time left is worked out anew on each pass, so interrupted polls cannot stretch the wait.
    // With 2500 ms left the polls last up to 1000, 1000 and about 500 ms; the cap also keeps the
    // cast to int in range. Less than one whole millisecond counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000)));
    // An error or hang-up also makes poll return a positive count, so true only means that the
    // next send or recv will not block. The caller learns the outcome from that call.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Tries to send first and waits only when the socket would block. A deadline already past
// therefore still allows a write that fits the socket buffer, which StartSendMessage relies on.
// Size zero, a message without data, succeeds at once.
bool WriteAll(int fd, const char* bytes, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    // Without MSG_NOSIGNAL, writing to a window that has closed the connection would raise
    // SIGPIPE, which by default ends the process.
    const ssize_t written = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitReady(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool ReadAll(int fd, char* bytes, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, bytes, size, 0);
    if (got > 0) {
      bytes += got;
      size -= static_cast<std::size_t>(got);
    } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitReady(fd, POLLIN, deadline)) return false;
    } else {
      return false;  // the window closed without answering
    }
  }
  return true;
}

// Opens a connection to the window and writes the message. Invalid on failure.
FileDescriptor Deliver(const std::filesystem::path& folder, Hwnd window, std::uint32_t kind, const Message& message,
                       Clock::time_point deadline) {
  // A default FileDescriptor is the failure value throughout; callers test it with IsOpen.
  if (window <= 0 || message.data.size() > kMaxData) return {};
  FileDescriptor connection;
  if (files::Connect(files::SocketPath(folder, window), deadline, connection) != files::ConnectOutcome::kConnected) {
    return {};
  }
  wire::Header header;
  header.kind = kind;
  header.msg = message.msg;
  header.data_size = static_cast<std::uint32_t>(message.data.size());
  header.wparam = message.wparam;
  header.lparam = message.lparam;
  char bytes[wire::kHeaderSize];
  // The header travels as raw bytes in the machine's own layout, and the window reads it straight
  // into a wire::Header, so both programs must agree on that struct.
  std::memcpy(bytes, &header, sizeof bytes);
  if (!WriteAll(connection.Get(), bytes, sizeof bytes, deadline) ||
      !WriteAll(connection.Get(), message.data.data(), message.data.size(), deadline)) {
    return {};
  }
  // The open connection is the channel for the answer. PostMessage lets go of it at once, while
  // the sending calls read the result from it.
  return connection;
}

void CreateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    throw std::runtime_error("cannot create windows folder " + folder.native());
  }
}

// The handles of the info files in a windows folder, listed again only when
// the folder's entries may have changed (a window's files are created,
// renamed and removed there).
std::vector<Hwnd> InfoFileHandles(const std::filesystem::path& folder) {
  struct Listing {
    FolderLook look;
    std::vector<Hwnd> handles;
  };
  // One cache for the whole process, shared by every Desktop and keyed by folder. The lock is held
  // while the folder is listed too, so two threads never fill the same entry together.
  static std::mutex mutex;
  static std::map<std::filesystem::path, Listing> listings;  // guarded by mutex

  std::lock_guard lock(mutex);
  Listing& listing = listings[folder];
  if (listing.look.Unchanged(folder)) return listing.handles;
  // The look is taken before the listing. The other way round, a window added between the two
  // steps would count as seen though its handle is not in the list.
  listing.look.Look(folder);
  listing.handles.clear();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (const auto handle = files::HandleOfInfoFile(entry.path())) listing.handles.push_back(*handle);
  }
  // Drops the look taken above, so an incomplete listing is not paired with the folder's current
  // state.
  if (error) listing.look = FolderLook();
  return listing.handles;
}

// The last resort of DefaultFolder, in the folder every user shares.
std::filesystem::path SharedTmpFolder() {
  // For user id 1000 this is /tmp/kvomusic-1000/windows. Default checks the parent,
  // /tmp/kvomusic-1000, before it uses the folder.
  return std::filesystem::path("/tmp") / ("kvomusic-" + std::to_string(::getuid())) / "windows";
}

}  // namespace

Desktop::Desktop(std::filesystem::path folder) : folder_(std::move(folder)) {
  CreateFolder(folder_);
  ::chmod(folder_.c_str(), 0700);
  // Checks the longest name a window can get: 2147483647 is the upper bound of RandomHandle and
  // has ten digits. A folder that is too deep thus fails here and not when some later window
  // opens.
  files::CheckSocketPathLength(files::SocketPath(folder_, 2147483647));
}

// A variable that is set but empty counts as unset, and the next choice applies.
std::filesystem::path Desktop::DefaultFolder() {
  if (const char* named = std::getenv("KVO_WINDOWS_DIR"); named != nullptr && *named != '\0') {
    return named;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    return std::filesystem::path(runtime) / "kvomusic" / "windows";
  }
  return SharedTmpFolder();
}

Desktop Desktop::Default() {
  static std::mutex mutex;
  static std::filesystem::path prepared;  // guarded by mutex
  const std::filesystem::path folder = DefaultFolder();
  std::lock_guard lock(mutex);
  // The folder prepared last in this process skips the creation and the checks below. If the
  // environment names another folder later, the comparison fails and the full preparation runs for
  // it.
  if (folder == prepared) return Desktop(folder, Prepared{});
  const std::filesystem::path parent = folder.parent_path();
  if (folder == SharedTmpFolder()) {
    // A shared folder: the per-user folder must be ours and closed to others,
    // so nobody else can plant windows in it.
    ::mkdir(parent.c_str(), 0700);
    struct stat info {};
    // The mkdir result is ignored because the folder may exist already; this test decides. lstat
    // does not follow a symbolic link, so a link under that name fails S_ISDIR. Mode 0700 passes,
    // 0750 does not.
    if (::lstat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 0077) != 0) {
      throw std::runtime_error("windows folder " + parent.native() + " is not a private folder of this user");
    }
  }
  Desktop desktop(folder);
  // Remembered only after the constructor succeeded, so a failed preparation is tried in full on
  // the next call.
  prepared = folder;
  return desktop;
}

std::vector<Hwnd> Desktop::Windows() const {
  std::vector<std::pair<std::int64_t, Hwnd>> found;
  for (const Hwnd handle : InfoFileHandles(folder_)) {
    const auto info = files::ReadInfo(folder_, handle);
    if (!info) continue;
    // Only a refused or missing socket counts as dead; a window with a full backlog stays in the
    // list. Although the method is const, it deletes the files that dead programs left in the
    // folder.
    if (files::Probe(folder_, handle) == files::Liveness::kDead) {
      files::RemoveWindowFiles(folder_, handle);
      continue;
    }
    found.emplace_back(info->order, handle);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    // Topmost first, with the handle breaking ties so the result is stable between calls. Orders
    // and handles (50, 7), (90, 3), (90, 9) come out as 9, 3, 7.
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  std::vector<Hwnd> windows;
  windows.reserve(found.size());
  for (const auto& [order, handle] : found) windows.push_back(handle);
  return windows;
}

bool Desktop::IsWindow(Hwnd window) const {
  // Needs a readable info file as well as a live socket. A window that is listening but has not
  // written its info yet is not found.
  if (window <= 0 || !files::ReadInfo(folder_, window)) return false;
  if (files::Probe(folder_, window) == files::Liveness::kDead) {
    files::RemoveWindowFiles(folder_, window);
    return false;
  }
  return true;
}

std::optional<int> Desktop::ProgramOf(Hwnd window) const {
  if (window <= 0) return std::nullopt;
  FileDescriptor connection;
  // A deadline of now means one connection attempt without waiting, so a window with a full
  // backlog gives nullopt too.
  if (files::Connect(files::SocketPath(folder_, window), Clock::now(), connection) != files::ConnectOutcome::kConnected) {
    return std::nullopt;
  }
  // A connected Unix-domain socket tells the process that listens on its other end.
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(connection.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return std::nullopt;
  return peer.pid;
}

std::string Desktop::ClassName(Hwnd window) const {
  if (window <= 0) return {};
  // Reads the info file without probing the socket, so files left by a dead program still answer
  // until a lookup removes them.
  const auto info = files::ReadInfo(folder_, window);
  return info ? info->class_name : std::string();
}

std::string Desktop::WindowText(Hwnd window) const {
  if (window <= 0) return {};
  const auto info = files::ReadInfo(folder_, window);
  return info ? info->title : std::string();
}

Hwnd Desktop::FindWindow(std::string_view class_name) const {
  // Windows lists the topmost first, so among several windows of the class the one nearest the top
  // wins. No window has handle 0, which makes it free to mean "not found".
  for (const Hwnd window : Windows()) {
    if (ClassName(window) == class_name) return window;
  }
  return 0;
}

std::vector<Hwnd> Desktop::FindWindowsLike(std::string_view class_prefix,
                                           std::optional<std::string_view> title) const {
  const std::string wanted = title ? ToLowerAscii(*title) : std::string();
  std::vector<Hwnd> matches;
  for (const Hwnd window : Windows()) {
    // Windows returns handles only, so the info is read again; a window that closed in between is
    // skipped. The class prefix is case-sensitive, the title is not: prefix "Play" with title
    // "mix" matches class "PlayerMain" titled "My MIX 3".
    const auto info = files::ReadInfo(folder_, window);
    if (!info || !info->class_name.starts_with(class_prefix)) continue;
    if (title && ToLowerAscii(info->title).find(wanted) == std::string::npos) continue;
    matches.push_back(window);
  }
  return matches;
}

bool Desktop::PostMessage(Hwnd window, const Message& message) const {
  // True means the message was written to the socket, not that the handler has run.
  return Deliver(folder_, window, wire::kPost, message, Clock::now() + kPostTimeout).IsOpen();
}

bool Desktop::PostMessage(Hwnd window, std::uint32_t msg, Param wparam, Param lparam) const {
  return PostMessage(window, Message{msg, wparam, lparam, {}});
}

std::optional<Result> Desktop::TrySendMessage(Hwnd window, const Message& message,
                                              std::chrono::milliseconds timeout) const {
  // One deadline covers connecting, writing and waiting for the answer, so the timeout is not
  // granted anew for each step.
  const auto deadline = Clock::now() + timeout;
  const FileDescriptor connection = Deliver(folder_, window, wire::kSend, message, deadline);
  if (!connection.IsOpen()) return std::nullopt;
  char bytes[wire::kResultSize];
  if (!ReadAll(connection.Get(), bytes, sizeof bytes, deadline)) return std::nullopt;
  Result result = 0;
  std::memcpy(&result, bytes, sizeof result);
  return result;
}

PendingAnswer Desktop::StartSendMessage(Hwnd window, const Message& message) const {
  // With a deadline of now, nothing here waits: there is one connection attempt, and the write
  // must fit the socket buffer. A failure yields an answer without a connection, which Poll
  // reports as kFailed.
  return PendingAnswer(Deliver(folder_, window, wire::kSend, message, Clock::now()));
}

PendingAnswer::State PendingAnswer::Poll() {
  // Checked before the connection, because a complete answer also gives the connection up.
  // Repeated calls keep returning the same settled state.
  if (answered_) return State::kAnswered;
  if (!connection_.IsOpen()) return State::kFailed;
  char bytes[wire::kResultSize];
  for (;;) {
    // Asks only for the bytes still lacking, so received_ never grows past kResultSize. A partial
    // answer stays there across calls that return kWaiting.
    const ssize_t got = ::recv(connection_.Get(), bytes, wire::kResultSize - received_.size(), MSG_DONTWAIT);
    if (got > 0) {
      received_.append(bytes, static_cast<std::size_t>(got));
      if (received_.size() < wire::kResultSize) continue;
      std::memcpy(&result_, received_.data(), sizeof result_);
      answered_ = true;
      connection_ = FileDescriptor();
      return State::kAnswered;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return State::kWaiting;
    connection_ = FileDescriptor();  // closed without an answer
    return State::kFailed;
  }
}

PendingAnswer::State PendingAnswer::Await(std::chrono::milliseconds bound) {
  // The outcome of the wait is left to Poll. Readable may mean only part of the answer, so
  // kWaiting can come back before the bound has passed.
  if (!answered_ && connection_.IsOpen()) WaitReady(connection_.Get(), POLLIN, Clock::now() + bound);
  return Poll();
}

Result Desktop::SendMessage(Hwnd window, std::uint32_t msg, Param wparam, Param lparam,
                            std::chrono::milliseconds timeout) const {
  // A failure and a real answer of 0 look the same here; TrySendMessage keeps them apart.
  return TrySendMessage(window, Message{msg, wparam, lparam, {}}, timeout).value_or(0);
}

}  // namespace kvo::winmsg
