// The Monitor poll that finds nothing new is given again by the web server's
// thread, over real HTTP with the plug-in in this process (a browser's media
// player slot): its answer is the host thread's, byte for byte, while the
// host thread is held; a change on the host thread, work queued for the
// browser, another site's page and the login are decided as on the host
// thread.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/event_loop.h"
#include "common/text.h"
#include "kvohost/site/site_login.h"
#include "platform/host/local_host.h"
#include "plugin/hspi.h"
#include "runtime/comm_and_timer.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/plugin_fixture.h"
#include "support/served_plugin.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using runtime::RuntimeState;

constexpr const char* kPoll = "/kvoMusic/kvoMusic.asp?Frame=Monitor&page=42&ClientAction=";
// What a page of another site sends with the poll it makes a browser send.
constexpr const char* kOtherSite =
    "Origin: http://evil.example\r\nSec-Fetch-Site: cross-site\r\nUser-Agent: Mozilla/5.0\r\n";

// The answer without its Date line, which the server writes anew each second.
std::string Comparable(const test::HttpReply& reply) {
  std::string head;
  for (const std::string& line : Split(reply.head, "\r\n")) {
    if (!StartsWithNoCase(line, "Date:")) head += line + "\n";
  }
  return std::to_string(reply.status) + "\n" + head + "\n" + reply.body;
}

// The state the page's form sends back at the next poll.
std::string StateOf(const test::HttpReply& reply) {
  const std::string marker = "name='ClientAction' value='";
  const std::size_t at = reply.body.find(marker);
  if (at == std::string::npos) return {};
  const std::size_t from = at + marker.size();
  return reply.body.substr(from, reply.body.find('\'', from) - from);
}

fs::path MadeHostFolder(const fs::path& home) {
  host::LocalHost::CreateHostFolder(home);
  return home;
}

// A browser's media player slot served over HTTP; the plug-in's timers are
// stopped, so that the host thread runs only what a case gives it.
class RepeatedPollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temp_ / "m3u");
    test::WriteFile(temp_ / "m3u" / "Jazz.m3u", "#EXTM3U\n#EXTINF:100,Miles - So What\n/music/So What.mp3\n");
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"PlayerCountWMP", "1"}, {"WMP1", "1"}, {"PlayListPath2", (temp_ / "m3u").native()}, {"AutoShuffle", "0"}}) {
      host_.SaveINISetting("Corvane", key, value, "kvoMusic.ini");
    }
    test::MakeAnyPlayerDevice(host_);
    served_ = std::make_unique<test::ServedPlugin>(host_, loop_, plugin_,
                                                   [this] { plugin_.State().comm_and_timer->StopAll(); });
  }

  void TearDown() override {
    if (holding_) Release();  // a case that failed while holding
    served_.reset();
  }

  unsigned short Port() const { return served_->Port(); }
  void OnHost(const std::function<void(RuntimeState&)>& work) {
    served_->OnHost([&] { work(plugin_.State()); });
  }
  test::HttpReply Poll(const std::string& state, const std::string& headers = "") {
    return test::HttpGet(Port(), kPoll + UrlEncode(state), headers);
  }

  // Holds the host thread in one long turn until Release (or the end of the
  // case); polls asked meanwhile can be answered only without it.
  void Hold() {
    auto held = std::make_shared<std::promise<void>>();
    std::future<void> holding = held->get_future();
    release_ = std::promise<void>();
    loop_.Post([held, released = release_.get_future().share()] {
      held->set_value();
      released.wait();
    });
    holding.wait();
    holding_ = true;
  }
  void Release() {
    holding_ = false;
    release_.set_value();
  }

  // A poll on a thread of its own: its answer, when it comes within the
  // bound (far more than a poll takes).
  std::future<test::HttpReply> PollAside(const std::string& state, const std::string& headers = "") {
    return std::async(std::launch::async, [this, state, headers] { return Poll(state, headers); });
  }
  static bool Answered(std::future<test::HttpReply>& reply) { return reply.wait_for(10s) == std::future_status::ready; }

  // The page's first poll and its second, which finds nothing new.
  std::string UnchangedState() {
    const std::string state = StateOf(Poll("x"));
    EXPECT_EQ(state.find('~'), 1u) << state;
    return state;
  }

  test::TempFolder temp_{"repeated_poll"};
  fs::path home_ = temp_ / "home";
  EventLoop loop_;
  host::LocalHost host_{MadeHostFolder(home_), loop_, host::LocalHost::Options{false}};
  plugin::hspi plugin_;
  std::unique_ptr<test::ServedPlugin> served_;
  std::promise<void> release_;
  bool holding_ = false;
};

TEST_F(RepeatedPollTest, AnUnchangedPollGetsTheHostThreadsAnswerWhileTheHostThreadIsHeld) {
  const std::string state = UnchangedState();
  const test::HttpReply from_host = Poll(state);
  ASSERT_EQ(from_host.status, 200);
  EXPECT_EQ(StateOf(from_host), state);
  EXPECT_NE(from_host.body.find("var command=\"Frame.name=hWDT|Form.name=WDTForm|ClientAction.value="),
            std::string::npos)
      << from_host.body;

  Hold();
  std::future<test::HttpReply> repeated = PollAside(state);
  ASSERT_TRUE(Answered(repeated)) << "the unchanged poll waited for the held host thread";
  EXPECT_EQ(Comparable(repeated.get()), Comparable(from_host));
  const auto repeated_by = std::chrono::system_clock::now();
  Release();
  // The repeat is handed back: the player's last poll, which its heartbeat
  // reads, is the repeat's.
  OnHost([&](RuntimeState& s) { EXPECT_GT(s.gLastMonitorPoll[0], repeated_by); });
}

TEST_F(RepeatedPollTest, AChangeOnTheHostThreadAndWorkQueuedForTheBrowserGoToTheHostThread) {
  // The browser's player page reports: the browser gets a client slot.
  ASSERT_EQ(test::HttpGet(Port(),
                          "/kvoMusic/kvoMusic.asp?Frame=WMP&ClientAction=0&status=y&volume=80&page=42&event=take"
                          "&sourceURL=&count=&playState=10")
                .status,
            200);
  const std::string state = UnchangedState();
  const test::HttpReply before = Poll(state);
  ASSERT_EQ(before.status, 200);

  // A playlist loaded and played: commands queued for the browser.
  OnHost([](RuntimeState& s) {
    s.slots.At(0).LoadPlaylist("Jazz.m3u");
    s.slots.At(0).PlayPlayer();
  });
  Hold();
  std::future<test::HttpReply> after_change = PollAside(state);
  Release();
  ASSERT_TRUE(Answered(after_change));
  const test::HttpReply delivered = after_change.get();
  EXPECT_NE(delivered.body.find("Frame.name=hWMP|player.url=/kvoMusic/Playlists/Jazz.m3u|Frame.name=hWMP|"
                                "player.controls=play|"),
            std::string::npos)
      << delivered.body;
  EXPECT_NE(Comparable(delivered), Comparable(before));

  // Taken once: the same poll again has nothing queued, from the host thread.
  const test::HttpReply again = Poll(state);
  EXPECT_EQ(again.body.find("player.controls=play"), std::string::npos) << again.body;
}

TEST_F(RepeatedPollTest, AnotherSitesPollIsRefusedAndTakesNothingQueued) {
  ASSERT_EQ(test::HttpGet(Port(),
                          "/kvoMusic/kvoMusic.asp?Frame=WMP&ClientAction=0&status=y&volume=80&page=42&event=take"
                          "&sourceURL=&count=&playState=10")
                .status,
            200);
  const std::string state = UnchangedState();
  ASSERT_EQ(Poll(state).status, 200);

  // With the browser's own poll kept, another site's is still refused: by
  // the host thread, once it is free.
  Hold();
  std::future<test::HttpReply> other_site = PollAside(state, kOtherSite);
  Release();
  ASSERT_TRUE(Answered(other_site));
  EXPECT_EQ(other_site.get().status, 403);

  // Work queued for the browser: another site's poll takes none of it.
  OnHost([](RuntimeState& s) {
    s.slots.At(0).LoadPlaylist("Jazz.m3u");
    s.slots.At(0).PlayPlayer();
  });
  EXPECT_EQ(Poll(state, kOtherSite).status, 403);
  EXPECT_NE(Poll(state).body.find("player.controls=play|"), std::string::npos);
}

TEST_F(RepeatedPollTest, TheLoginIsAskedForBeforeAnyRepeat) {
  const std::string state = UnchangedState();
  ASSERT_EQ(Poll(state).status, 200);

  // The site's settings ask for the login from now on: a kept answer is
  // given to no request without it, nor with a wrong password.
  test::WriteFile(home_ / "Config" / host::kWebUsersFile, "[Users]\nanna=" + host::HashPassword("s3cret") + "\n");
  test::WriteFile(home_ / "Config" / "web_settings.ini", "[Settings]\nusesecurity=BASIC\n");
  const std::string anna = "Authorization: Basic YW5uYTpzM2NyZXQ=\r\n";   // anna:s3cret
  const std::string wrong = "Authorization: Basic YW5uYTp3cm9uZw==\r\n";  // anna:wrong
  Hold();
  std::future<test::HttpReply> without_login = PollAside(state);
  std::future<test::HttpReply> wrong_password = PollAside(state, wrong);
  std::future<test::HttpReply> signed_in = PollAside(state, anna);
  ASSERT_TRUE(Answered(without_login));
  EXPECT_EQ(without_login.get().status, 401);
  ASSERT_TRUE(Answered(wrong_password));
  EXPECT_EQ(wrong_password.get().status, 401);
  Release();
  ASSERT_TRUE(Answered(signed_in));
  EXPECT_EQ(signed_in.get().status, 200);

  // Signed in, the unchanged poll is repeated to the same user.
  const test::HttpReply from_host = Poll(state, anna);
  Hold();
  std::future<test::HttpReply> repeated = PollAside(state, anna);
  ASSERT_TRUE(Answered(repeated));
  EXPECT_EQ(Comparable(repeated.get()), Comparable(from_host));
  Release();
}

}  // namespace
}  // namespace kvo
