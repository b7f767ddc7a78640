// The plug-in's remote link with fake sockets and a fixed clock: connection
// numbering, the queue, refused arguments, the poll, the heartbeat, received
// payloads and the exit broadcasts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/vb.h"
#include "platform/net/fake_tcp_client.h"
#include "players/basic_player.h"
#include "players/remote_status_copies.h"
#include "plugin/hspi.h"
#include "remote_protocol/remote_protocol.h"
#include "runtime/comm_and_timer.h"
#include "runtime/remote/remote_link.h"
#include "support/host_fixture.h"

namespace kvo::runtime {
namespace {

using namespace std::chrono_literals;
using net::FakeTcpClient;

const std::string T(1, remote::kEOT);

// A player that keeps what the remote link stores through the status setters
// and answers its status getters from those copies, as a remote slot's does.
class CopyPlayer final : public BasicPlayer {
 public:
  CopyPlayer() : BasicPlayer(PlayerType::Winamp, ".m3u") {}

  Variant GetPlayerInfo() override { return Variant(copies_.player_info); }
  std::string GetPlayerStatus() override { return copies_.player_status; }
  PlaylistStatus GetPlaylistStatus() override { return copies_.playlist; }
  Variant GetCurrentStatus() override { return Variant(copies_.current); }
  std::string GetCurrentVolume() override { return copies_.volume; }

  void SetPlayerInfo(const std::string& text) override { copies_.SetPlayerInfo(text); }
  void SetPlayerStatus(const std::string& text) override { copies_.SetPlayerStatus(text); }
  void SetPlaylistStatus(const std::string& text) override { copies_.SetPlaylistStatus(text); }
  void SetCurrentStatus(const std::string& text) override { copies_.SetCurrentStatus(text); }
  void SetCurrentVolume(const std::string& text) override { copies_.SetCurrentVolume(text); }

 private:
  RemoteStatusCopies copies_;
};

std::string F(int slot, const std::string& payload) { return remote::SlotFrame(slot, payload); }

// Slot 0 is local; slots 1 and 2 play on MUSICPC, slot 3 on DEN.
class RemoteLinkTest : public test::HostFixture {
 protected:
  void SetUp() override {
    plugin_.RegisterCallback(Host());
    RuntimeState& state = State();
    state.settings.gLibraryDatabase = "/srv/music/kvoMusic.db";
    state.settings.PlaylistPath2 = "/srv/m3u/";
    state.settings.PlaylistPath = "/srv/pla/";
    state.settings.coverPath = "/covers/";
    state.settings.gHomeseerComputer = "//HOST/home";
    state.slots.gPlayerCount = {0, 0, 4, 0, 0, 0};
    state.slots.gFirstWinamp = 0;
    state.slots.gPlayerTotal = 4;
    state.slots.gMaxPlayer = 3;
    const char* servers[] = {"", "MUSICPC", "MUSICPC", "DEN"};
    for (int slot = 0; slot < 4; ++slot) {
      auto player = std::make_shared<CopyPlayer>();
      player->SetIndex(static_cast<std::int16_t>(slot));
      state.slots.Put(slot, player);
      state.slots.gPlayerEnabled[slot] = true;
      state.gRemoteServer[slot] = servers[slot];
      state.slots.gExe[slot] = slot == 0 ? "/opt/winamp/winamp.exe" : "//" + std::string(servers[slot]) + "/w/winamp.exe";
    }
    link_ = &InstallRemoteLink(state, clients_.Factory(), [this] { return now_; });
  }
  void TearDown() override { plugin_.ShutdownIO(); }

  RuntimeState& State() { return plugin_.State(); }
  RemoteLinkClient& Link() { return *link_; }
  FakeTcpClient& Socket(int connection) { return *clients_.made.at(static_cast<std::size_t>(connection)); }
  std::string Ini(int slot) { return F(slot, Link().RemoteIni(static_cast<std::int16_t>(slot))); }
  std::string Command(int slot, const std::string& member) { return F(slot, member + T); }

  // Slots 1 and 2 loaded and connected to MUSICPC, the configuration sent.
  void ConnectMusicPc() {
    Link().ConnectRemotePlayers();
    Socket(0).Complete();
    Socket(0).TakeSent();
  }

  bool Logged(const std::string& message) const { return test::HostFixture::Logged("kvoMusic", message); }

  plugin::hspi plugin_;
  net::FakeTcpClients clients_;
  RemoteLinkClient* link_ = nullptr;
  std::chrono::system_clock::time_point now_ = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + 10h;
};

TEST_F(RemoteLinkTest, ServersGetConnectionsInOrderOfFirstLookupAndTheirListedAddress) {
  SetSetting("x", "x");  // the settings file exists
  Host().SaveINISetting("RemoteServers", "DEN", "127.0.0.1:4571", "kvoMusic.ini");
  EXPECT_EQ(Link().PlayersComputer(3), 0);  // DEN asked first
  EXPECT_EQ(Link().PlayersComputer(1), 1);
  EXPECT_EQ(Link().PlayersComputer(2), 1);
  EXPECT_EQ(Link().PlayersComputer(0), 0);  // local: no server
  EXPECT_EQ(Link().ConnectionCount(), 2);

  Link().RemoteConnect(3);
  Link().RemoteConnect(1);
  Link().RemoteConnect(2);  // already on its way: not connected again
  EXPECT_EQ(Socket(0).connects, std::vector<std::string>{"127.0.0.1:4571"});
  EXPECT_EQ(Socket(1).connects, std::vector<std::string>{"MUSICPC:4570"});
  EXPECT_FALSE(Link().IsRemoteConnected(1));
  Socket(1).Complete();
  EXPECT_TRUE(Link().IsRemoteConnected(1));
  EXPECT_TRUE(Link().IsRemoteConnected(2));
  EXPECT_FALSE(Link().IsRemoteConnected(3));
}

// A bad port is said once per value of the entry; sends and heartbeats in
// between neither connect nor log.
TEST_F(RemoteLinkTest, ABadPortInRemoteServersIsOneLineUntilTheEntryChanges) {
  const auto bad_port_lines = [&] {
    int lines = 0;
    for (const std::string& message : Messages("kvoMusic")) lines += message.starts_with("RemoteServers MUSICPC=");
    return lines;
  };
  for (const char* entry : {"127.0.0.1:99999", "127.0.0.1:45x"}) {
    Host().SaveINISetting("RemoteServers", "MUSICPC", entry, "kvoMusic.ini");
    const int before = bad_port_lines();
    for (int i = 0; i < 3; ++i) {
      Link().RemoteCommand(1, "PlayPlayer");
      Link().HeartbeatDuty(1);
    }
    EXPECT_EQ(bad_port_lines(), before + 1) << entry;
    EXPECT_TRUE(Logged("RemoteServers MUSICPC=" + std::string(entry) +
                       " has no port from 1 to 65535: the players of MUSICPC are not connected until the entry is "
                       "mended in section RemoteServers of kvoMusic.ini"));
    EXPECT_TRUE(Socket(0).connects.empty()) << entry;
  }
  EXPECT_FALSE(test::HostFixture::LoggedStarting("kvoMusic", "1 5 RemoteConnect"));

  Host().SaveINISetting("RemoteServers", "MUSICPC", "127.0.0.1:4572", "kvoMusic.ini");
  Link().HeartbeatDuty(1);
  EXPECT_EQ(Socket(0).connects, std::vector<std::string>{"127.0.0.1:4572"});
}

// Another computer's folder cannot be opened from here: no copy, and one
// line per computer saying what to do instead.
TEST_F(RemoteLinkTest, TheServerProgramCannotBeCopiedToAnotherComputerOneLineEach) {
  State().settings.gAppPath = home_.native();
  State().settings.gLocalComputer = "HERE";
  for (int slot = 1; slot < 4; ++slot) State().slots.At(slot).SetExecutableFile(State().slots.gExe[slot]);
  LoadRemoteServers(State());
  const std::vector<std::string> lines = Messages("kvoMusic");
  for (const std::string computer : {"MUSICPC", "DEN"}) {
    const std::string line = "kvoMusicServer is not copied to //" + computer +
                             "/w: this computer cannot reach the folders of " + computer +
                             "; start kvoMusicServer on " + computer + " by hand";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << computer;
  }
  EXPECT_FALSE(std::filesystem::exists("/MUSICPC"));
}

TEST_F(RemoteLinkTest, ConfigurationMessageCarriesThePathsEveryProgramAndTheCounts) {
  const std::vector<std::string> fields = remote::SplitFields(Link().RemoteIni(1));
  const std::vector<std::string> expected = {
      "gLibraryDatabase", "/srv/music/kvoMusic.db", "PlaylistPath2", "/srv/m3u/", "coverPath", "/covers/",
      "PlaylistPath", "/srv/pla/", "gHomeseerComputer", "//HOST/home", "gExe0", "/opt/winamp/winamp.exe",
      "gExe1", "//MUSICPC/w/winamp.exe", "gExe2", "//MUSICPC/w/winamp.exe", "gExe3", "//DEN/w/winamp.exe",
      "gPlayerCountList", "0|0|4|0|0|0"};
  EXPECT_EQ(fields, expected);
}

// The queue, step by step on one connection: what each step puts on the wire.
TEST_F(RemoteLinkTest, TheQueueSendsTheConfigurationFirstAndNothingTwice) {
  // Start-up: both players' configurations wait while the connection is made;
  // the first player's goes twice (ahead of and as its payload).
  Link().ConnectRemotePlayers();
  EXPECT_TRUE(Link().IsRemoteConnected(1) == false);
  EXPECT_TRUE(Link().RemoteCommand(1, "PlayPlayer") == false);
  Socket(0).Complete();  // a completed connection sends at once
  EXPECT_EQ(Socket(0).TakeSent(), Ini(1) + Ini(1) + Ini(2) + Command(1, "PlayPlayer"));
  EXPECT_TRUE(Link().IniSent(0));

  // Connected: a command goes alone, with its argument.
  EXPECT_TRUE(Link().RemoteSend(2, "LoadPlaylist" + T + "Party.m3u"));
  EXPECT_EQ(Socket(0).TakeSent(), F(2, "LoadPlaylist" + T + "Party.m3u"));

  // A refused write keeps the frame; the next send takes it along, once.
  Socket(0).refuse_sends = true;
  EXPECT_FALSE(Link().RemoteCommand(1, "NextTrack"));
  Socket(0).refuse_sends = false;
  EXPECT_TRUE(Link().RemoteCommand(1, "PrevTrack"));
  EXPECT_EQ(Socket(0).TakeSent(), Ini(1) + Command(1, "NextTrack") + Command(1, "PrevTrack"));

  // The server goes away (having answered all it took): the command waits;
  // after the reconnect the configuration goes ahead of it, and the loss is
  // logged once.
  Socket(0).Arrive(remote::ReplyFrame("1", "PrevTrack", "", ""));
  Socket(0).PeerCloses();
  EXPECT_FALSE(Link().IsRemoteConnected(1));
  EXPECT_FALSE(Link().RemoteCommand(1, "StopPlayer"));
  EXPECT_FALSE(Link().RemoteCommand(2, "StopPlayer"));
  Socket(0).Fail("refused");  // the first attempt is refused
  Link().RemoteConnect(1);
  Socket(0).Complete();
  EXPECT_EQ(Socket(0).TakeSent(), Ini(1) + Command(1, "StopPlayer") + Command(2, "StopPlayer"));
  EXPECT_EQ(Socket(0).connects.size(), 3u);
  const std::vector<std::string> lines = Messages("kvoMusic");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Remote connection to MUSICPC ended: closed by the peer"), 1);
  EXPECT_FALSE(LoggedStarting("kvoMusic", "Remote connection to MUSICPC ended: refused"));

  // A reset server: the next frame brings the configuration again.
  Link().ResetRemotePlayer(2);
  EXPECT_FALSE(State().gRemoteLoaded[2]);
  Link().RemoteCommand(2, "PlayPlayer");
  EXPECT_EQ(Socket(0).TakeSent(), Ini(2) + Command(2, "PlayPlayer"));
}

// A server that dies takes what was written to it since its last answer:
// the commands among it are sent again, in order, behind the configuration,
// once it is back; status requests, pings, a ServerExit, answered commands
// and commands older than the window are not.
TEST_F(RemoteLinkTest, CommandsADeadServerDidNotAnswerGoAgainAfterTheReconnect) {
  ConnectMusicPc();
  EXPECT_EQ(Link().LinkUps(1), 1u);
  Link().RemoteCommand(1, "PausePlayer");
  Link().RemoteCommand(1, "GetPlayerInfo");
  Socket(0).Arrive(remote::ReplyFrame("1", "GetPlayerInfo", "paused", ""));  // PausePlayer was handled too
  Link().RemoteCommand(2, "NextTrack");
  now_ += RemoteLinkClient::kResendWindow + 1s;
  Link().RemoteSend(1, "LoadPlaylist" + T + "Jazz.m3u");
  Link().RemoteCommand(1, "GetCurrentStatus");
  Link().SendRemotePing(1);
  Link().RemoteCommand(2, "PlayPlayer");
  Link().RemoteCommand(2, "ServerExit");
  Socket(0).TakeSent();

  Socket(0).PeerCloses();
  Link().RemoteConnect(1);
  Socket(0).Complete();
  const std::string resent = Ini(1) + F(1, "LoadPlaylist" + T + "Jazz.m3u") + Command(2, "PlayPlayer");
  EXPECT_EQ(Socket(0).TakeSent(), resent);
  // The players of the server learn that their connection came up again.
  EXPECT_EQ(Link().LinkUps(1), 2u);
  EXPECT_EQ(Link().LinkUps(2), 2u);

  // Lost again before any answer: sent again; once answered, never again.
  Socket(0).PeerCloses();
  Link().RemoteConnect(1);
  Socket(0).Complete();
  EXPECT_EQ(Socket(0).TakeSent(), resent);
  Socket(0).Arrive(remote::ReplyFrame("2", "PlayPlayer", "", ""));
  Socket(0).PeerCloses();
  Link().RemoteConnect(1);
  Socket(0).Complete();
  EXPECT_EQ(Socket(0).TakeSent(), "");
}

TEST_F(RemoteLinkTest, ExitedPlayersSendNothingUntilResumed) {
  ConnectMusicPc();
  Link().SendPlayerExit();
  EXPECT_EQ(Socket(0).TakeSent(), Command(1, "PlayerExit") + Command(2, "PlayerExit"));
  EXPECT_FALSE(Link().RemoteCommand(1, "PlayPlayer"));
  Link().SendServerExit();
  Link().RemotePoll();
  Link().HeartbeatDuty(1);
  EXPECT_EQ(Socket(0).TakeSent(), "");
  EXPECT_EQ(Link().Queue(0), "");

  Link().ResumeRemotePlayers();
  Link().RemoteCommand(1, "PlayPlayer");
  EXPECT_EQ(Socket(0).TakeSent(), Ini(1) + Command(1, "PlayPlayer"));
  Link().SendServerExit();
  EXPECT_EQ(Socket(0).TakeSent(), Command(1, "ServerExit") + Command(2, "ServerExit"));
}

TEST_F(RemoteLinkTest, RefusedPayloadsQueueNothingAndSayWhy) {
  ConnectMusicPc();
  const std::string S(1, remote::kSTX), E(1, remote::kETX);
  struct Case {
    int slot;
    std::string payload;
    std::string line;  // "" : refused without a line
  };
  const Case cases[] = {
      {1, "Search" + T + "a" + E + S + "1" + T + "ServerExit" + T, "Remote command Search for player 1 refused: its text holds a frame or field character"},
      {1, "Search" + T + "a" + T + "b", "Remote command Search for player 1 refused: its text holds a frame or field character"},
      {1, "Search" + T + std::string(RemoteLinkClient::kMaxQueueBytes, 'x'), "Remote queue for MUSICPC is full: Search for player 1 dropped"},
      {0, "PlayPlayer" + T, ""},  // a local slot has no server
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Link().RemoteSend(static_cast<std::int16_t>(c.slot), c.payload)) << c.line;
    EXPECT_EQ(Link().Queue(0), "") << c.line;
    if (!c.line.empty()) {
      EXPECT_TRUE(Logged(c.line)) << c.line;
    }
  }
  EXPECT_EQ(Socket(0).TakeSent(), "");
}

TEST_F(RemoteLinkTest, ThePollAsksLoadedConnectedPlayersUnlessTheirRequestsWait) {
  ConnectMusicPc();
  const std::string poll1 = Command(1, "GetPlayerInfo") + Command(1, "GetPlaylistStatus") +
                            Command(1, "GetCurrentStatus") + Command(1, "GetCurrentVolume");
  State().gRemoteLoaded[2] = false;  // not loaded: skipped
  Link().RemotePoll();
  EXPECT_EQ(Socket(0).TakeSent(), poll1);

  Socket(0).refuse_sends = true;  // the requests wait in the queue
  Link().RemotePoll();
  Link().RemotePoll();
  EXPECT_EQ(Link().Queue(0), Ini(1) + poll1);
}

// A server that went away is looked for at each poll tick; once it is back
// the command that waited goes out behind the configuration, then the poll.
TEST_F(RemoteLinkTest, ThePollLooksForALostServerAtEachTick) {
  ConnectMusicPc();
  Socket(0).PeerCloses();
  EXPECT_FALSE(Link().RemoteCommand(1, "StopPlayer"));  // waits; a connection is on its way
  Socket(0).Fail("refused");
  Link().RemotePoll();  // tries again
  EXPECT_EQ(Socket(0).connects.size(), 3u);
  Link().RemotePoll();  // still on its way: not started twice
  EXPECT_EQ(Socket(0).connects.size(), 3u);
  Socket(0).Complete();
  EXPECT_EQ(Socket(0).TakeSent(), Ini(1) + Command(1, "StopPlayer"));
  Link().RemotePoll();
  EXPECT_EQ(Socket(0).TakeSent().find(Command(1, "GetPlayerInfo")), 0u);
}

TEST_F(RemoteLinkTest, HeartbeatPingsKeepsPollingAfterTheThirdMinuteAndReconnects) {
  ConnectMusicPc();
  State().settings.gDebugMode = true;
  // Never polled by a browser: the start value lies years back, so a ping.
  Link().HeartbeatDuty(1);
  EXPECT_EQ(State().gPingSent[1], 1);
  EXPECT_EQ(Socket(0).TakeSent(), F(1, "1"));
  Link().WinsockClient_DataArrival(0, F(1, "1"));
  EXPECT_EQ(State().gPingReceived[1], 1);

  // An echo that does not come back shows at the next heartbeat, in debug mode.
  Link().HeartbeatDuty(1);
  Link().HeartbeatDuty(1);
  EXPECT_TRUE(Logged("Remote Ping for MUSICPC last sent=2, last received=1"));

  // The third minute after the last browser poll: the configuration is
  // forgotten, no ping; the slot stays loaded and polled.
  State().gLastMonitorPoll[1] = now_ - 2min - 30s;
  Socket(0).TakeSent();
  Link().HeartbeatDuty(1);
  EXPECT_TRUE(State().gRemoteLoaded[1]);
  EXPECT_FALSE(Link().IniSent(0));
  EXPECT_EQ(Socket(0).TakeSent(), "");
  EXPECT_TRUE(LoadCommAndTimer(State()).Timer3().Enabled());
  Link().RemotePoll();
  EXPECT_EQ(Socket(0).TakeSent(), Ini(1) + Command(1, "GetPlayerInfo") + Command(1, "GetPlaylistStatus") +
                                      Command(1, "GetCurrentStatus") + Command(1, "GetCurrentVolume") +
                                      Command(2, "GetPlayerInfo") + Command(2, "GetPlaylistStatus") +
                                      Command(2, "GetCurrentStatus") + Command(2, "GetCurrentVolume"));
  // A minute later it pings again, and later still the poll goes on.
  now_ += 1min;
  Link().HeartbeatDuty(1);
  EXPECT_EQ(Socket(0).TakeSent(), F(1, "4"));
  now_ += 10min;
  Link().HeartbeatDuty(1);
  Link().RemotePoll();
  EXPECT_EQ(Socket(0).TakeSent().find(F(1, "5") + Command(1, "GetPlayerInfo")), 0u);

  // Connection lost: the heartbeat reconnects and loads the slot.
  Socket(0).PeerCloses();
  Link().HeartbeatDuty(1);
  EXPECT_TRUE(State().gRemoteLoaded[1]);
  EXPECT_EQ(Socket(0).connects.size(), 2u);
  EXPECT_TRUE(LoadCommAndTimer(State()).Timer3().Enabled());
}

TEST_F(RemoteLinkTest, ReceivedPayloadsReachTheSettersAndTheLog) {
  ConnectMusicPc();
  State().settings.gDebugMode = true;
  const std::string nul(1, '\0');
  const std::string record = "a" + nul + "b";
  struct Case {
    std::string payload;
    std::string debug_line;  // a "kvoMusic Debug" line it writes besides the arrival line
    std::string log_line;    // a "kvoMusic" line it writes
  };
  const Case cases[] = {
      {"", "Remote Packet from 0 was empty", ""},
      {"x" + T + "GetPlayerInfo" + T + "playing" + T, "Remote Packet from 0 returned packet ID for player x", ""},
      {"1" + T + "GetPlayerInfo" + T + "playing" + nul + "3" + nul + "200" + T, "", ""},
      {"1" + T + "GetPlaylistStatus" + T + record + T + "[kvoMusic: Winamp 1 LoadPlaylist boom]", "",
       "Remote Error from Player 1 : [kvoMusic: Winamp 1 LoadPlaylist boom]"},
      {"1" + T + "GetPlaylistStatus" + T + "same" + T, "", ""},
      {"1" + T + "GetCurrentVolume" + T + "66" + T, "", ""},
      {"2" + T + "PlayPlayer" + T + "unused" + T, "", ""},
      {"1" + T + "GetPlayerInfo" + T + "x", "", ""},  // three fields: ignored
      {"25" + T + "GetPlayerInfo" + T + "playing" + T, "", "0 ProcessPacket"},
  };
  for (const Case& c : cases) {
    Link().WinsockClient_DataArrival(0, "junk" + remote::Frame(c.payload));
  }
  for (const Case& c : cases) {
    if (!c.debug_line.empty()) {
      EXPECT_TRUE(test::HostFixture::Logged("kvoMusic Debug", c.debug_line)) << c.debug_line;
    }
    if (!c.log_line.empty()) {
      EXPECT_TRUE(LoggedStarting("kvoMusic", c.log_line)) << c.log_line;
    }
  }
  EXPECT_TRUE(test::HostFixture::Logged("kvoMusic Debug", "Remote DataArrival 1|GetPlayerInfo|playing;3;200|"));
  Player& player = *State().slots.gPlayers[1];
  EXPECT_EQ(ToText(player.GetPlayerInfo()), "playing" + nul + "3" + nul + "200");
  EXPECT_EQ(player.GetPlaylistStatus().Text(), record);  // "same" kept it
  EXPECT_EQ(player.GetCurrentVolume(), "66");
  EXPECT_EQ(ToText(State().slots.gPlayers[2]->GetPlayerInfo()), "");
}

// A server's answer may be as large as the record of the largest playlist;
// a frame larger than that closes the connection.
TEST_F(RemoteLinkTest, FramesAreCutAcrossArrivalsAndAnOversizedOneClosesTheConnection) {
  ConnectMusicPc();
  const std::string S(1, remote::kSTX), E(1, remote::kETX);
  Link().WinsockClient_DataArrival(0, "x" + E + S + "1" + T + "5" + E + S + "2" + T + "6" + E + S + "1" + T);
  EXPECT_EQ(State().gPingReceived[1], 5);
  EXPECT_EQ(State().gPingReceived[2], 6);
  Link().WinsockClient_DataArrival(0, "7" + E);
  EXPECT_EQ(State().gPingReceived[1], 7);

  // The record of a playlist of 100,000 items is some megabytes: taken.
  const std::string record = std::string(10, '\0') + std::string(std::size_t{8} << 20, 'x');
  Link().WinsockClient_DataArrival(0, S + "1" + T + "GetPlaylistStatus" + T + record + T + E);
  EXPECT_EQ(State().slots.gPlayers[1]->GetPlaylistStatus().Text(), record);
  EXPECT_NE(Socket(0).State(), net::SocketState::kClosed);

  Link().WinsockClient_DataArrival(0, S + std::string(remote::kMaxAnswerFrameBytes + 1, 'x'));
  EXPECT_EQ(Socket(0).State(), net::SocketState::kClosed);
  EXPECT_FALSE(Link().IsRemoteConnected(1));
  EXPECT_TRUE(Logged("Remote connection to MUSICPC ended: a frame over 80 MiB arrived; the connection is closed"));
}

}  // namespace
}  // namespace kvo::runtime
