/*
 * Tests window messaging between a Desktop, used from the test's thread, and Window objects served
 * by an io_context on a second thread. The fixture opens and destroys windows on that loop thread
 * through OnLoop, while the tests post, send and look up from outside, so state shared with a
 * handler needs a lock or an atomic. Windows leave files in a folder, which lets the tests check
 * that closed and dead windows disappear from it. The last tests check which folder is used by
 * default.
 */
#include "platform/winmsg/winmsg.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "common/asio.h"
#include "common/file_descriptor.h"
#include "support/eventually.h"
#include "support/temp_folder.h"

namespace kvo::winmsg {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A temporary windows folder and an io_context serving windows on its own thread.
class WinmsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_.emplace(folder_ / "windows");
    thread_ = std::thread([this] { context_.run(); });
  }

  // Runs `work` on the loop thread and waits for it.
  template <class Work>
  auto OnLoop(Work work) {
    // The packaged task carries the result, or an exception thrown by the work, back to the caller
    // through the future. Calling this on the loop thread would hang, because get() would wait for
    // a task that cannot start.
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    boost::asio::post(context_, [&task] { task(); });
    return result.get();
  }

  // The order matters. Windows are destroyed on the loop thread while it still runs; dropping the
  // guard then lets run() return once no work is left, and only after that can join() finish.
  void TearDown() override {
    OnLoop([this] { windows_.clear(); });
    guard_.reset();
    thread_.join();
  }

  // The fixture owns the window. It is held by unique_ptr, so the returned reference stays valid
  // when a later Open makes the vector grow.
  Window& Open(const std::string& class_name, const std::string& title, Window::Handler handler = {}) {
    return *OnLoop([&] {
      windows_.push_back(std::make_unique<Window>(context_, *desktop_, class_name, title, std::move(handler)));
      return windows_.back().get();
    });
  }

  test::TempFolder temp_{"winmsg"};
  std::filesystem::path folder_ = temp_.Path();
  std::optional<Desktop> desktop_;
  boost::asio::io_context context_;
  // Keeps run() from returning while no window has work pending, as at the start, before the first
  // Open.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{context_.get_executor()};
  std::thread thread_;
  std::vector<std::unique_ptr<Window>> windows_;
};

TEST_F(WinmsgTest, PostedAndSentMessagesArriveInOrderAndSendGetsTheAnswer) {
  std::mutex mutex;
  std::vector<Message> seen;
  Window& window = Open("kvoMusic3", "Winamp", [&](const Message& message) -> Result {
    std::lock_guard lock(mutex);
    seen.push_back(message);
    // Folds both parameters into the answer, so a reply shows that they arrived intact: 7 and 125
    // give 7125, and -666 and 122 give -665878.
    return message.wparam * 1000 + message.lparam;
  });
  const Hwnd handle = window.Handle();
  ASSERT_GT(handle, 0);

  EXPECT_TRUE(desktop_->PostMessage(handle, kWmCommand, 40048, 0));
  EXPECT_TRUE(desktop_->PostMessage(handle, Message{kWmCopyData, 0, 100, "/music/a b.mp3"}));
  EXPECT_TRUE(desktop_->PostMessage(handle, kWmUser, -666, 122));
  EXPECT_EQ(desktop_->SendMessage(handle, kWmUser, 7, 125), 7125);
  EXPECT_EQ(desktop_->TrySendMessage(handle, Message{kWmUser, -666, 122, {}}), -666000 + 122);

  std::lock_guard lock(mutex);
  // The two sends returned only after their answers, and messages arrive in order, so the three
  // posted before them have been handled as well.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].msg, kWmCommand);
  EXPECT_EQ(seen[0].wparam, 40048);
  EXPECT_EQ(seen[1].msg, kWmCopyData);
  EXPECT_EQ(seen[1].data, "/music/a b.mp3");
  EXPECT_EQ(seen[2].wparam, -666);
  EXPECT_EQ(seen[3].lparam, 125);
  EXPECT_TRUE(seen[4].data.empty());
}

TEST_F(WinmsgTest, PayloadsUpToTheLimitTravelLargerOnesAreRefused) {
  Window& window = Open("Copy", "", [](const Message& message) -> Result {
    return static_cast<Result>(message.data.size()) + (message.data.back() == 'z' ? 1 : 0);
  });
  // Exactly kMaxData bytes with a 'z' at the end. The handler adds 1 only if the last byte is that
  // 'z', so a cut payload would give another answer. One more byte then goes over the limit.
  std::string big(kMaxData - 1, 'a');
  big += 'z';
  EXPECT_EQ(desktop_->TrySendMessage(window.Handle(), Message{kWmCopyData, 0, 0, big}),
            static_cast<Result>(kMaxData) + 1);
  big += 'x';
  EXPECT_FALSE(desktop_->PostMessage(window.Handle(), Message{kWmCopyData, 0, 0, big}));
}

TEST_F(WinmsgTest, SendTimesOutWhenTheWindowDoesNotAnswer) {
  Window& window = Open("Slow", "", [](const Message& message) -> Result {
    if (message.wparam == 1) std::this_thread::sleep_for(1500ms);
    return 5;
  });
  const auto start = Clock::now();
  // The handler sleeps 1500 ms, so returning within 1000 ms shows that the sender gave up at its
  // own 300 ms limit. The later send allows 3000 ms because the handler may still be asleep when
  // it starts.
  EXPECT_FALSE(desktop_->TrySendMessage(window.Handle(), Message{kWmUser, 1, 0, {}}, 300ms).has_value());
  EXPECT_LT(Clock::now() - start, 1000ms);
  // The window goes on serving once it is free again.
  EXPECT_EQ(desktop_->SendMessage(window.Handle(), kWmUser, 0, 0, 3000ms), 5);
}

// A send whose answer is polled later: waiting while the window is busy,
// answered once it is free, failed at once without a window.
TEST_F(WinmsgTest, APendingAnswerIsPolledWithoutWaiting) {
  std::atomic<bool> busy{true};
  Window& window = Open("Busy", "", [&](const Message& message) -> Result {
    while (busy) std::this_thread::sleep_for(10ms);
    return message.lparam + 1;
  });
  PendingAnswer answer = desktop_->StartSendMessage(window.Handle(), Message{kWmUser, 0, 104, {}});
  const auto start = Clock::now();
  EXPECT_EQ(answer.Poll(), PendingAnswer::State::kWaiting);
  EXPECT_LT(Clock::now() - start, 100ms);
  // Has to happen before the test ends, since TearDown posts to the same loop thread that the
  // handler is holding.
  busy = false;
  test::Eventually([&] { return answer.Poll() != PendingAnswer::State::kWaiting; }, 5s);
  EXPECT_EQ(answer.Poll(), PendingAnswer::State::kAnswered);
  EXPECT_EQ(answer.Answer(), 105);
  EXPECT_EQ(desktop_->StartSendMessage(123456, Message{kWmUser, 0, 104, {}}).Poll(), PendingAnswer::State::kFailed);
}

TEST_F(WinmsgTest, MessagesToNoWindowFailAtOnce) {
  const auto start = Clock::now();
  EXPECT_FALSE(desktop_->PostMessage(123456, kWmCommand, 40045, 0));
  EXPECT_FALSE(desktop_->TrySendMessage(123456, Message{kWmUser, 0, 104, {}}).has_value());
  // SendMessage reports a missing window as 0, which a handler could also answer; TrySendMessage
  // tells the two apart by returning no value.
  EXPECT_EQ(desktop_->SendMessage(0, kWmUser, 0, 104), 0);
  EXPECT_LT(Clock::now() - start, 200ms);
  EXPECT_FALSE(desktop_->IsWindow(123456));
  EXPECT_FALSE(desktop_->IsWindow(0));
  EXPECT_EQ(desktop_->ClassName(123456), "");
}

TEST_F(WinmsgTest, LookupsByClassPrefixAndTitleFollowTheWindowOrder) {
  Window& winamp3 = Open("kvoMusic3", "1. Abba - Dancing Queen - Winamp");
  Window& winamp30 = Open("kvoMusic30", "Winamp");
  Window& jukebox = Open("Afx:400000:8:10011:0:0", "CDJ jukebox");
  const Hwnd a = winamp3.Handle(), b = winamp30.Handle(), c = jukebox.Handle();

  // The newest window comes first. FindWindow wants the whole class name in its exact case, while
  // FindWindowsLike takes a class prefix, so "kvoMusic3" finds kvoMusic30 too, and a part of the
  // title in any case.
  EXPECT_EQ(desktop_->Windows(), (std::vector<Hwnd>{c, b, a}));
  EXPECT_EQ(desktop_->FindWindow("kvoMusic3"), a);
  EXPECT_EQ(desktop_->FindWindow("kvomusic3"), 0);
  EXPECT_EQ(desktop_->FindWindowsLike("kvoMusic3"), (std::vector<Hwnd>{b, a}));
  EXPECT_EQ(desktop_->FindWindowsLike("kvoMusic3", "DANCING"), (std::vector<Hwnd>{a}));
  EXPECT_EQ(desktop_->FindWindowsLike("Afx:400000:8:", "cdj"), (std::vector<Hwnd>{c}));
  EXPECT_TRUE(desktop_->FindWindowsLike("Afx:400000:9:").empty());
  EXPECT_TRUE(desktop_->FindWindowsLike("kvoMusic30", "Queen").empty());

  // Raising the oldest window puts it ahead of the others, and lookups follow the new order.
  OnLoop([&] { winamp3.BringToTop(); });
  EXPECT_EQ(desktop_->FindWindowsLike("kvoMusic"), (std::vector<Hwnd>{a, b}));

  EXPECT_EQ(desktop_->ClassName(c), "Afx:400000:8:10011:0:0");
  // A line break and a text that looks like a percent escape must both come back unchanged, with
  // %41 not turned into "A".
  OnLoop([&] { winamp30.SetTitle("2. Line\nbreak %41 - Winamp"); });
  EXPECT_EQ(desktop_->WindowText(b), "2. Line\nbreak %41 - Winamp");
}

TEST_F(WinmsgTest, ClosedWindowIsGoneEvenWhenClosedFromItsOwnHandler) {
  // The handler is built before its window exists, so it reaches the window through this pointer,
  // which is set before the first message is sent.
  Window* self = nullptr;
  Window& window = Open("kvoMusic1", "Winamp", [&](const Message& message) -> Result {
    if (message.msg == kWmClose) self->Close();
    return 42;
  });
  self = &window;
  const Hwnd handle = window.Handle();
  EXPECT_TRUE(desktop_->IsWindow(handle));
  EXPECT_EQ(desktop_->SendMessage(handle, kWmClose, 0, 0), 42);  // answered although it closed
  EXPECT_FALSE(desktop_->IsWindow(handle));
  EXPECT_EQ(desktop_->FindWindow("kvoMusic1"), 0);
  EXPECT_FALSE(desktop_->PostMessage(handle, kWmCommand, 40045, 0));
  // Closing removes the window's files too, not just its entry in the lookups.
  EXPECT_TRUE(std::filesystem::is_empty(desktop_->Folder()));
}

TEST_F(WinmsgTest, WindowsOfADeadProgramAreNotSeenAndTheirFilesGo) {
  // What a program that died leaves behind: a socket nobody listens on and its info file.
  const Hwnd dead = 777777;
  const std::filesystem::path socket_path = desktop_->Folder() / "777777.sock";
  {
    // Bound but never listening. Closing the descriptor at the end of the block leaves the
    // socket's file behind, because a Unix socket's path stays until it is unlinked.
    const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // lookups below read the folder. It names the same class as the live window, so a lookup that
  // trusted the file could return the dead one.
  std::ofstream(desktop_->Folder() / "777777.info") << "99999999999999999\nkvoMusic5\nWinamp\n";
  Window& live = Open("kvoMusic5", "Winamp");

  EXPECT_EQ(desktop_->FindWindow("kvoMusic5"), live.Handle());
  EXPECT_EQ(desktop_->Windows(), (std::vector<Hwnd>{live.Handle()}));
  EXPECT_FALSE(desktop_->IsWindow(dead));
  EXPECT_FALSE(std::filesystem::exists(socket_path));
}

TEST(WinmsgFolder, HostNamedFolderComesFirst) {
  ::setenv("KVO_WINDOWS_DIR", "/tmp/some-host/windows", 1);
  // KVO_WINDOWS_DIR is taken as the whole path. XDG_RUNTIME_DIR is only a base to which
  // kvomusic/windows is added, and without either the folder lies under /tmp with the user's id in
  // its name.
  EXPECT_EQ(Desktop::DefaultFolder(), "/tmp/some-host/windows");
  ::unsetenv("KVO_WINDOWS_DIR");
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
  EXPECT_EQ(Desktop::DefaultFolder(), "/run/user/1234/kvomusic/windows");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(Desktop::DefaultFolder(), "/tmp/kvomusic-" + std::to_string(::getuid()) + "/windows");
}

// The tests' main gives each test a fresh windows folder of its own, so
// that tests run side by side never share the user's default one.
TEST(WinmsgFolder, EachTestHasAFolderOfItsOwn) {
  // The test above unsets this variable, so it has to be set anew for each test and not once per
  // program run.
  const char* named = std::getenv("KVO_WINDOWS_DIR");
  ASSERT_NE(named, nullptr);
  ASSERT_TRUE(std::filesystem::is_directory(named)) << named;
  EXPECT_TRUE(std::filesystem::is_empty(named)) << named;
  EXPECT_EQ(std::filesystem::path(named).filename().string().rfind("kvo-windows-", 0), 0u) << named;
}

}  // namespace
}  // namespace kvo::winmsg
