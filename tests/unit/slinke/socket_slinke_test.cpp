// The Slink-e control's socket backing, with a real client on its socket.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/asio.h"
#include "common/file_descriptor.h"
#include "platform/slinke/slinke.h"
#include "support/temp_folder.h"

namespace kvo::slinke {
namespace {

using namespace std::chrono_literals;

// A jukebox end as a plain blocking socket.
class Client {
 public:
  explicit Client(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    connected_ = ::connect(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval timeout{0, 20000};
    ::setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  bool Connected() const { return connected_; }
  void Write(const std::string& text) { ASSERT_EQ(::write(fd_.Get(), text.data(), text.size()), static_cast<ssize_t>(text.size())); }
  // What arrived so far; "<eof>" appended once the control closed the link.
  std::string Received() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::recv(fd_.Get(), buffer, sizeof buffer, 0);
      if (got > 0) {
        text_.append(buffer, static_cast<std::size_t>(got));
      } else {
        // A link closed with unread data left in it is reset rather than ended.
        if ((got == 0 || errno == ECONNRESET) && !eof_) {
          eof_ = true;
          text_ += "<eof>";
        }
        return text_;
      }
    }
  }

 private:
  FileDescriptor fd_;
  bool connected_ = false;
  bool eof_ = false;
  std::string text_;
};

class SocketSlinkeTest : public ::testing::Test {
 protected:
  SocketSlinkeTest() : control_(OpenSocketSlinke(context_, path_)) {
    control_->SetNotificationHandler([this](std::int32_t number, const std::string& text) {
      numbers_.push_back(number);
      notifications_.push_back(text);
    });
    control_->SetLinkEndedHandler([this] { ++links_ended_; });
  }

  // Runs the control's loop for a moment.
  void Run(std::chrono::milliseconds time = 50ms) {
    context_.restart();
    context_.run_for(time);
  }

  test::TempFolder folder_{"slinke"};
  std::filesystem::path path_ = folder_.Path() / "slinke.sock";
  boost::asio::io_context context_;
  std::unique_ptr<SlinkeControl> control_;
  std::vector<std::int32_t> numbers_;
  std::vector<std::string> notifications_;
  int links_ended_ = 0;
};

TEST_F(SocketSlinkeTest, CommandsReachTheJukeboxAsLinesOnlyWhileOneIsConnected) {
  EXPECT_EQ(control_->Send("cdj:getstate"), 0);  // no jukebox: dropped

  Client jukebox(path_);
  ASSERT_TRUE(jukebox.Connected());
  Run();
  // The set-up calls concern the control alone; Notify and Send are lines.
  control_->Initialize();
  control_->SetProperty2(1);
  control_->DefineDevice("cdj", "type=devtx", 1, 1, 0);
  control_->AddDevice("a", "b", 1, 2, 3);
  control_->Notify("cdj", "notify_playing_item[on]");
  EXPECT_EQ(control_->Send("cdj:getstate"), 1);
  EXPECT_EQ(control_->Send("cdj:playlist_load[a\nb]"), 0);  // would be two commands
  EXPECT_EQ(control_->Send("cdj:playlist_play"), 1);
  Run();
  EXPECT_EQ(jukebox.Received(), "cdj:notify_playing_item[on]\ncdj:getstate\ncdj:playlist_play\n");
}

TEST_F(SocketSlinkeTest, EachLineOfTheJukeboxIsOneNotification) {
  Client jukebox(path_);
  Run();
  jukebox.Write("startup\nstate[playing]\r\n");
  jukebox.Write("time[0:0");
  Run();
  jukebox.Write("3]\n\n");
  Run();
  EXPECT_EQ(notifications_, (std::vector<std::string>{"startup", "state[playing]", "time[0:03]", ""}));
  EXPECT_EQ(numbers_, (std::vector<std::int32_t>{0, 0, 0, 0}));
}

TEST_F(SocketSlinkeTest, ANewJukeboxReplacesTheOldOne) {
  Client first(path_);
  Run();
  Client second(path_);
  Run();
  EXPECT_EQ(control_->Send("cdj:getstate"), 1);
  Run();
  EXPECT_EQ(first.Received(), "<eof>");
  EXPECT_EQ(second.Received(), "cdj:getstate\n");
  second.Write("startup\n");
  Run();
  EXPECT_EQ(notifications_, std::vector<std::string>{"startup"});
}

// Each ends its link (the link-ended event); a jukebox replaced by a new one,
// or one the control's close let go, does not.
TEST_F(SocketSlinkeTest, AJukeboxThatLeavesOrSendsAnOverlongLineIsDropped) {
  {
    Client gone(path_);
    Run();
  }
  Run();
  EXPECT_EQ(control_->Send("cdj:getstate"), 0);
  EXPECT_EQ(links_ended_, 1);

  Client chatty(path_);
  Run();
  chatty.Write(std::string(kMaxLine + 10, 'x'));
  Run(200ms);
  EXPECT_EQ(chatty.Received(), "<eof>");
  EXPECT_TRUE(notifications_.empty());
  EXPECT_EQ(control_->Send("cdj:getstate"), 0);
  EXPECT_EQ(links_ended_, 2);

  Client first(path_);
  Run();
  Client second(path_);
  Run();
  control_->Close();
  Run();
  EXPECT_EQ(links_ended_, 2);
}

TEST_F(SocketSlinkeTest, CloseEndsTheLinkAndRemovesTheSocket) {
  Client jukebox(path_);
  Run();
  control_->Close();
  Run();
  EXPECT_EQ(jukebox.Received(), "<eof>");
  EXPECT_EQ(control_->Send("cdj:getstate"), 0);
  EXPECT_FALSE(std::filesystem::exists(path_));
  // A control made again on the same path listens again.
  control_.reset();
  control_ = OpenSocketSlinke(context_, path_);
  Client again(path_);
  EXPECT_TRUE(again.Connected());
}

TEST_F(SocketSlinkeTest, CommandsSentBeforeCloseStillReachTheJukebox) {
  Client jukebox(path_);
  Run();
  for (int i = 0; i < 200; ++i) EXPECT_EQ(control_->Send("cdj:playlist_getitem[" + std::to_string(i) + "]"), 1);
  EXPECT_EQ(control_->Send("cdj:exit"), 1);
  control_->Close();
  // The loop writes what was queued, then ends the link (slowly, on a busy
  // computer or a sanitizer build); until then the control says it is sending.
  EXPECT_TRUE(control_->Sending());
  std::string received;
  for (int i = 0; i < 100 && control_->Sending(); ++i) Run();
  EXPECT_FALSE(control_->Sending());
  for (int i = 0; i < 100 && !received.ends_with("<eof>"); ++i) {
    Run();
    received = jukebox.Received();
  }
  EXPECT_TRUE(received.ends_with("cdj:exit\n<eof>")) << received.substr(received.size() > 80 ? received.size() - 80 : 0);
}

// A second program on the same path: it cannot link, says so in one line,
// and leaves the first program's link as it was, before and after.
TEST_F(SocketSlinkeTest, ASocketAnotherProgramListensOnIsLeftAlone) {
  Client jukebox(path_);
  Run();
  boost::asio::io_context other_context;
  try {
    OpenSocketSlinke(other_context, path_);
    ADD_FAILURE() << "a second control was made on a live socket";
  } catch (const std::runtime_error& error) {
    const std::string text = error.what();
    EXPECT_EQ(text, "another program is linked to the jukebox through " + path_.native() + ", this one cannot link to it");
  }
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(control_->Send("cdj:getstate"), 1);
  Run();
  EXPECT_EQ(jukebox.Received(), "cdj:getstate\n");  // still linked, not replaced by a probe
  Client late(path_);
  EXPECT_TRUE(late.Connected());
}

// A socket file nobody listens on was left by an earlier run: replaced. A
// control that finds its own file replaced by another's leaves that one.
TEST_F(SocketSlinkeTest, AStaleSocketIsReplacedAndOnlyTheOwnSocketRemoved) {
  control_.reset();
  EXPECT_FALSE(std::filesystem::exists(path_));
  {
    boost::asio::local::stream_protocol::acceptor left(context_, boost::asio::local::stream_protocol::endpoint(path_.native()));
  }  // closed without removing its file, as by a crash
  ASSERT_TRUE(std::filesystem::exists(path_));
  control_ = OpenSocketSlinke(context_, path_);
  Client jukebox(path_);
  EXPECT_TRUE(jukebox.Connected());

  std::filesystem::remove(path_);
  boost::asio::local::stream_protocol::acceptor other(context_, boost::asio::local::stream_protocol::endpoint(path_.native()));
  control_->Close();
  EXPECT_TRUE(std::filesystem::exists(path_));
  Client others(path_);
  EXPECT_TRUE(others.Connected());
}

}  // namespace
}  // namespace kvo::slinke
