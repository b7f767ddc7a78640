#include "server/message_processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "common/asio.h"
#include "platform/winmsg/winmsg.h"

#include "common/path_text.h"
#include "remote_protocol/remote_protocol.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo::server {
namespace {

class FakeChannel : public ReplyChannel {
 public:
  void Send(std::string bytes) noexcept override { sent += bytes; }
  const std::string& RemoteAddress() const noexcept override { return address_; }
  std::string sent;

 private:
  std::string address_ = "127.0.0.1";
};

std::string ConfigurationFields(const std::string& slot, const std::vector<std::string>& executables,
                                remote::PlayerCounts counts, const std::string& database = "/db") {
  remote::Configuration configuration;
  configuration.library_database = database;
  configuration.executables = executables;
  configuration.player_counts = counts;
  return slot + std::string(1, remote::kEOT) + remote::ConfigurationPayload(configuration);
}

class MessageProcessorTest : public ::testing::Test {
 protected:
  MessageProcessorTest() { state.gThisComputer = "DEN"; }
  ServerState state;
  int exits = 0;
  MessageProcessor processor{state, [this] { ++exits; }};
  FakeChannel channel;
};

TEST_F(MessageProcessorTest, SameConfigurationKeepsThePlayersAnotherRebuilds) {
  const std::string configuration = ConfigurationFields("0", {"//den/winamp", "//den/wmp"}, {0, 0, 1, 1, 0, 0});
  processor.ProcessPacket(channel, configuration);
  const Player* winamp = state.slots.Find(0);
  ASSERT_NE(winamp, nullptr);
  EXPECT_EQ(winamp->ExecutableFile(), "//den/winamp");

  // Resent on behalf of another slot: the same table, the same objects.
  processor.ProcessPacket(channel, ConfigurationFields("1", {"//den/winamp", "//den/wmp"}, {0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(state.slots.Find(0), winamp);

  // Another database: the players are built anew.
  processor.ProcessPacket(channel, ConfigurationFields("0", {"//den/winamp", "//den/wmp"}, {0, 0, 1, 1, 0, 0}, "/db2"));
  EXPECT_NE(state.slots.Find(0), nullptr);
  EXPECT_EQ(state.settings.gLibraryDatabase, "/db2");
  EXPECT_EQ(channel.sent, "");  // a configuration is never answered
}

TEST_F(MessageProcessorTest, SameConfigurationAfterPlayerExitGivesTheSlotBack) {
  const std::string configuration = ConfigurationFields("0", {"//den/winamp"}, {0, 0, 1, 0, 0, 0});
  processor.ProcessPacket(channel, configuration);
  processor.ProcessPacket(channel, "0\x04PlayerExit\x04");
  EXPECT_EQ(state.slots.Find(0), nullptr);
  EXPECT_FALSE(state.slots.gPlayerEnabled[0]);
  processor.ProcessPacket(channel, configuration);
  ASSERT_NE(state.slots.Find(0), nullptr);
  EXPECT_EQ(state.slots.Find(0)->ExecutableFile(), "//den/winamp");
}

TEST_F(MessageProcessorTest, ExecutablesAreKeptOnlyWhenTheyNameThisComputer) {
  struct Row {
    std::string exe;
    bool kept;
  };
  const Row rows[] = {
      {"//den/apps/winamp", true},
      {"\\\\Den\\apps\\winamp.exe", true},
      {"//dennis/apps/winamp", false},
      {"//other/apps/winamp", false},
      {"/usr/bin/winamp", false},
      {"C:\\winamp\\winamp.exe", false},
      {"", false},
      {"//", false},
  };
  for (const Row& row : rows) {
    processor.ProcessPacket(channel, ConfigurationFields("0", {row.exe}, {0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(state.slots.gExe[0], row.kept ? row.exe : "") << row.exe;
  }
}

TEST_F(MessageProcessorTest, ConfigurationKeysApplyInMessageOrder) {
  // gPlayerCountList ahead of the gExe pair: the table uses the earlier executable.
  processor.ProcessPacket(channel,
                          "0\x04gExe0\x04//den/a\x04gPlayerCountList\x04"
                          "0|0|1|0|0|0");
  processor.ProcessPacket(channel,
                          "0\x04gPlayerCountList\x04"
                          "0|0|1|0|0|1\x04gExe0\x04//den/b");
  EXPECT_EQ(state.slots.Find(0)->ExecutableFile(), "//den/a");
  EXPECT_EQ(state.slots.gExe[0], "//den/b");
}

TEST_F(MessageProcessorTest, BrokenConfigurationPairsAreReported) {
  const test::TempFolder folder("server");
  state.log.Open((folder / "log.txt").string());
  processor.ProcessPacket(channel,
                          "0\x04gExe25\x04//den/a\x04gExe\x04x\x04"
                          "coverPath");
  EXPECT_EQ(state.pending.Text(),
            "; ProcessPacket Subscript out of range; ProcessPacket Type mismatch; ProcessPacket Subscript out of range");
  // The executable of a slot the table lacks is still logged.
  state.log.Close();
  const std::vector<std::string> lines = test::SplitLines(test::ReadFile(folder / "log.txt"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(
      " Executable received for //den/a, This Computer is DEN, Requested Computer is DEN, Exe is //den/a, Index is 25"))
      << lines[0];
  // The slot of the message gets a player without a program: not hosted.
  ASSERT_NE(state.slots.Find(0), nullptr);
  EXPECT_EQ(state.slots.Find(0)->ExecutableFile(), "");
}

TEST_F(MessageProcessorTest, ServerExitRunsTheShutdownWithoutReply) {
  processor.ProcessPacket(channel, ConfigurationFields("0", {"//den/winamp"}, {0, 0, 1, 0, 0, 0}));
  processor.ProcessPacket(channel, "0\x04ServerExit\x04");
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(channel.sent, "");
}

TEST_F(MessageProcessorTest, PendingTextIsBounded) {
  processor.ProcessPacket(channel, ConfigurationFields("0", {"//den/winamp"}, {0, 0, 1, 0, 0, 0}));
  for (int i = 0; i < 5000; ++i) processor.ProcessPacket(channel, "0\x04gExe99\x04x\x04y\x04z");
  EXPECT_LE(state.pending.Text().size(), PendingReply::kDefaultLimit);
  processor.ProcessPacket(channel, "0\x04PlayPlayer\x04");
  EXPECT_EQ(state.pending.Text(), "");
  EXPECT_LE(channel.sent.size(), PendingReply::kDefaultLimit + 32);
}

}  // namespace
}  // namespace kvo::server

namespace kvo::server {
namespace {

// A window of the default windows folder that answers on a thread of its
// own, as a program's would.
struct AnsweringWindow {
  explicit AnsweringWindow(const std::string& class_name)
      : desktop(winmsg::Desktop::Default()),
        window(std::make_unique<winmsg::Window>(context, desktop, class_name, "Winamp",
                                                [](const winmsg::Message&) { return winmsg::Result{}; })) {}
  // The window is closed on the thread that runs it, as a program closes its own.
  ~AnsweringWindow() {
    boost::asio::post(context, [this] { window.reset(); });
    work.reset();
    answering.join();
  }
  boost::asio::io_context context;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work = boost::asio::make_work_guard(context);
  std::thread answering{[this] { context.run(); }};
  winmsg::Desktop desktop;
  std::unique_ptr<winmsg::Window> window;
};

// A hosted Winamp in a windows folder of its own: its window is found at the
// slot set-up, its records are "same" while unchanged, and every
// configuration starts them afresh.
class ServerWinampTest : public ::testing::Test {
 protected:
  ServerWinampTest() {
    ::setenv("KVO_WINDOWS_DIR", (folder_.Path() / "windows").c_str(), 1);
    state.gThisComputer = "DEN";
    state.player_host.settings.gLocalComputer = "DEN";
  }
  ~ServerWinampTest() override { ::unsetenv("KVO_WINDOWS_DIR"); }

  std::string Reply(const std::string& member) { return Reply(member, channel); }
  // The reply on a connection of its own.
  std::string Reply(const std::string& member, FakeChannel& on) {
    on.sent.clear();
    processor.ProcessPacket(on, "0\x04" + member + "\x04");
    const std::vector<std::string> fields = remote::SplitFields(on.sent.substr(1, on.sent.size() - 2));
    return fields.size() == 4 ? fields[2] : "<no reply>";
  }

  test::TempFolder folder_{"server-winamp"};
  ServerState state;
  MessageProcessor processor{state, [] {}};
  FakeChannel channel;
};

TEST_F(ServerWinampTest, WindowFoundRecordsAnsweredSameUntilTheNextConfiguration) {
  AnsweringWindow window("kvoMusic0");
  const std::string configuration = ConfigurationFields("0", {"//den/w/winamp.exe"}, {0, 0, 1, 0, 0, 0});
  processor.ProcessPacket(channel, configuration);
  ASSERT_NE(state.slots.Find(0), nullptr);
  EXPECT_EQ(state.slots.Find(0)->Handle(), window.window->Handle());

  struct Step {
    const char* member;
    bool same;
  };
  const Step steps[] = {{"GetPlaylistStatus", false}, {"GetPlaylistStatus", true}, {"GetCurrentStatus", false}, {"GetCurrentStatus", true}, {"GetPlayerInfo", false}, {"GetPlayerInfo", false}};
  for (const Step& step : steps) EXPECT_EQ(Reply(step.member) == "same", step.same) << step.member;

  processor.ProcessPacket(channel, configuration);  // the same configuration again: records afresh
  EXPECT_NE(Reply("GetPlaylistStatus"), "same");
  EXPECT_EQ(Reply("GetPlaylistStatus"), "same");
}

// Two plug-ins poll one slot, each on its connection: "same" only for a
// record the asking connection was given, whatever the other was answered.
TEST_F(ServerWinampTest, EachConnectionIsAnsweredSameOnlyForARecordItWasGiven) {
  AnsweringWindow window("kvoMusic0");
  processor.ProcessPacket(channel, ConfigurationFields("0", {"//den/w/winamp.exe"}, {0, 0, 1, 0, 0, 0}));
  FakeChannel other;
  processor.ProcessPacket(other, ConfigurationFields("0", {"//den/w/winamp.exe"}, {0, 0, 1, 0, 0, 0}));
  for (const char* member : {"GetPlaylistStatus", "GetCurrentStatus"}) {
    EXPECT_NE(Reply(member), "same") << member;
    EXPECT_NE(Reply(member, other), "same") << member;
    EXPECT_EQ(Reply(member), "same") << member;
    EXPECT_EQ(Reply(member, other), "same") << member;
  }
  // A configuration starts only its own connection's records afresh.
  processor.ProcessPacket(other, ConfigurationFields("0", {"//den/w/winamp.exe"}, {0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Reply("GetCurrentStatus"), "same");
  EXPECT_NE(Reply("GetCurrentStatus", other), "same");
}

// A restarted plug-in sends the configuration it sent before: the players
// keep running, and whatever their kind, the next answers are whole records
// again (a player remembering its own answers would say "same" to a peer
// that has no copy).
TEST_F(ServerWinampTest, EveryKindAnswersWholeRecordsAfterTheSameConfiguration) {
  struct Row {
    const char* kind;
    std::string executable;
    remote::PlayerCounts counts;
  };
  const Row rows[] = {
      {"CDJ", "//den/cdj/cdj.exe", {1, 0, 0, 0, 0, 0}},
      {"Winamp", "//den/w/winamp.exe", {0, 0, 1, 0, 0, 0}},
      {"WMP", "//den/wmp/wmplayer.exe", {0, 0, 0, 1, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    const std::string configuration = ConfigurationFields("0", {row.executable}, row.counts, std::string("/db-") + row.kind);
    processor.ProcessPacket(channel, configuration);
    // (A jukebox answers "same" for the records it has not reported: this
    // one has reported them.)
    state.jukebox.link.State().current_reported = true;
    state.jukebox.link.State().playlist_reported = true;
    const Player* player = state.slots.Find(0);
    ASSERT_NE(player, nullptr);
    for (const char* member : {"GetPlaylistStatus", "GetCurrentStatus"}) {
      EXPECT_NE(Reply(member), "same") << member;
      EXPECT_EQ(Reply(member), "same") << member;
    }
    processor.ProcessPacket(channel, configuration);
    EXPECT_EQ(state.slots.Find(0), player);  // kept running
    for (const char* member : {"GetPlaylistStatus", "GetCurrentStatus"}) {
      EXPECT_NE(Reply(member), "same") << member;
      EXPECT_EQ(Reply(member), "same") << member;
    }
  }
}

}  // namespace
}  // namespace kvo::server
