#pragma once

// Window messages between programs of one computer.
//
// A "window" is a Unix-domain socket in a windows folder, with a small info
// file beside it:
//   <handle>.sock   the socket the window listens on
//   <handle>.info   its class name, title and place in the window order
// The handle is a positive 32-bit number, unique in the folder. The title
// lives in the info file (replaced atomically when it changes) rather than in
// the socket's name, because a title changes while the window lives and a
// socket path is limited to 108 bytes. A window is visible to lookups from
// the moment its info file exists, which is after its socket listens, until
// it closes. Windows of programs that died are noticed by the lookups (their
// socket refuses connections) and their files removed.
//
// Messages are (msg, wParam, lParam) plus an optional byte payload where a
// message carries data (kWmCopyData). PostMessage hands the message over and
// returns; SendMessage waits for the window's answer, up to a time-out. A
// window handles its messages one at a time, in the order they arrived.
//
// Lookups and messages (Desktop) are plain blocking calls, safe from any
// thread. A Window is served on an asio io_context; its members must be called
// on that context's thread. A sender that runs on the very thread that serves
// the window cannot be answered and gets its time-out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_descriptor.h"

namespace boost::asio {
class io_context;
}

namespace kvo {
class ReadableWatch;
}

namespace kvo::winmsg {

// A window's handle; 0 means none.
using Hwnd = std::int32_t;
using Param = std::int64_t;
using Result = std::int64_t;

inline constexpr std::uint32_t kWmClose = 16;
inline constexpr std::uint32_t kWmCopyData = 74;
inline constexpr std::uint32_t kWmCommand = 273;
inline constexpr std::uint32_t kWmUser = 1024;

// Largest payload a message may carry.
inline constexpr std::size_t kMaxData = 1 << 20;
inline constexpr std::chrono::milliseconds kDefaultSendTimeout{5000};

struct Message {
  std::uint32_t msg = 0;
  Param wparam = 0;
  Param lparam = 0;
  // The copied data of a kWmCopyData-like message; empty for plain messages.
  std::string data;
};

// The answer to a sent message, read later without waiting for it: what
// tells a window that stopped answering from one that answers again.
class PendingAnswer {
 public:
  enum class State {
    kWaiting,
    kAnswered,
    kFailed
  };

  PendingAnswer() = default;  // failed: nothing was sent
  explicit PendingAnswer(FileDescriptor connection) noexcept : connection_(std::move(connection)) {}

  // Takes what has arrived, without waiting. kFailed when nothing was
  // delivered or the window closed the connection without answering.
  State Poll();
  // As Poll, after waiting up to `bound` for the answer or the close.
  State Await(std::chrono::milliseconds bound);
  // The connection the answer comes on; -1 once it is taken or failed.
  int Descriptor() const noexcept { return connection_.Get(); }
  // The answer, once Poll() said kAnswered.
  Result Answer() const noexcept { return result_; }

 private:
  FileDescriptor connection_;
  std::string received_;
  Result result_ = 0;
  bool answered_ = false;
};

// Runs `ready` on the io_context's thread, once, when the answer of a sent
// message can be taken without waiting (it came, or the window closed the
// connection): the way to wait for a slow window without blocking the
// thread. Destroying the watch cancels it (`ready` then never runs).
// Constructed and destroyed on the io_context's thread.
class AnswerWatch {
 public:
  AnswerWatch(boost::asio::io_context& context, const PendingAnswer& answer, std::function<void()> ready);
  ~AnswerWatch();
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;

 private:
  std::unique_ptr<ReadableWatch> watch_;
};

// A windows folder: finds its windows and sends them messages.
class Desktop {
 public:
  // Uses `folder`, creating it (mode 0700) when missing. Throws
  // std::runtime_error when it cannot be created or is no folder.
  explicit Desktop(std::filesystem::path folder);

  // The folder a program uses unless told otherwise: $KVO_WINDOWS_DIR when
  // set (how a host hands its folder to the programs it starts), else
  // $XDG_RUNTIME_DIR/kvomusic/windows, else /tmp/kvomusic-<uid>/windows.
  static std::filesystem::path DefaultFolder();

  // A Desktop on DefaultFolder(). Throws as the constructor, and when the
  // per-user folder under /tmp belongs to someone else. The folder is
  // prepared and checked once per program (again only when DefaultFolder
  // names another one); later calls touch no file. Any thread.
  static Desktop Default();

  const std::filesystem::path& Folder() const noexcept { return folder_; }

  // The live windows, from the top of the window order down (the most
  // recently created or brought to top first).
  std::vector<Hwnd> Windows() const;

  // True while the window exists and its program serves it.
  bool IsWindow(Hwnd window) const;

  // The process id of the program that serves the window (the one that
  // opened it); nothing when there is no such window or it takes no
  // connection now.
  std::optional<int> ProgramOf(Hwnd window) const;

  // Class name and title of a window; empty text when there is no such window.
  std::string ClassName(Hwnd window) const;
  std::string WindowText(Hwnd window) const;

  // The first window from the top whose class name equals `class_name`
  // (letter case significant); 0 when none.
  Hwnd FindWindow(std::string_view class_name) const;

  // All windows, from the top down, whose class name begins with
  // `class_prefix` (letter case significant) and, when a title is given, whose
  // title contains it (ASCII letter case ignored).
  std::vector<Hwnd> FindWindowsLike(std::string_view class_prefix,
                                    std::optional<std::string_view> title = std::nullopt) const;

  // Hands the message to the window without waiting for it to be handled.
  // False when there is no such window or it takes no message within a second.
  bool PostMessage(Hwnd window, const Message& message) const;
  bool PostMessage(Hwnd window, std::uint32_t msg, Param wparam, Param lparam) const;

  // Sends the message and waits for the window's answer: nullopt when there
  // is no such window, or no answer within `timeout`.
  std::optional<Result> TrySendMessage(Hwnd window, const Message& message,
                                       std::chrono::milliseconds timeout = kDefaultSendTimeout) const;

  // Delivers a sent message and returns at once; the answer is polled from
  // what this returns. Failed when there is no such window or its backlog
  // of messages is full.
  PendingAnswer StartSendMessage(Hwnd window, const Message& message) const;

  // As TrySendMessage; a failure answers 0.
  Result SendMessage(Hwnd window, std::uint32_t msg, Param wparam, Param lparam,
                     std::chrono::milliseconds timeout = kDefaultSendTimeout) const;

 private:
  struct Prepared {};
  // Uses a folder Default() has already prepared.
  Desktop(std::filesystem::path folder, Prepared) : folder_(std::move(folder)) {}

  std::filesystem::path folder_;
};

// The serving side: one window of a program.
class Window {
 public:
  // Answers one message; the answer goes back to a sender that waits. Runs on
  // the io_context's thread, one message at a time. What it throws is
  // swallowed and answered with 0.
  using Handler = std::function<Result(const Message&)>;

  // Opens the window on top of the window order. Throws std::runtime_error
  // when the socket or the info file cannot be made.
  Window(boost::asio::io_context& context, const Desktop& desktop, std::string class_name, std::string title,
         Handler handler);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Hwnd Handle() const noexcept;
  const std::string& ClassName() const noexcept;
  const std::string& Title() const noexcept;
  bool IsOpen() const noexcept;

  // Changes the title that lookups see. Throws when the info file cannot be written.
  void SetTitle(std::string title);

  // Puts the window on top of the window order. Throws as SetTitle.
  void BringToTop();

  // Removes the window: lookups no longer see it, messages no longer reach
  // it. May be called from the handler; the message being handled is still
  // answered. Does nothing when already closed.
  void Close() noexcept;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kvo::winmsg
