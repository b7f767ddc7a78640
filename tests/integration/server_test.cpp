// kvoMusicServer as a real process on 127.0.0.1, driven through real sockets.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "jukebox_library_files.h"
#include "remote_protocol/remote_protocol.h"
#include "server_peer.h"
#include "support/eventually.h"
#include "support/temp_folder.h"

namespace kvo::remote {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;

using test::Client;
using test::ServerProcess;

const std::string S(1, kSTX), E(1, kETX), T(1, kEOT);

std::string ThisComputer() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// Lower-case letters, so that the server's upper-case comparison is exercised.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Ping(int slot, int counter) { return SlotFrame(slot, std::to_string(counter)); }
std::string Command(const std::string& slot, const std::string& member, const std::string& argument = "") {
  return Frame(slot + T + member + T + argument);
}

// Counts 1|0|2|1|0|0: slot 0 CDJ, slots 1 and 2 Winamp, slot 3 WMP. Slot 0 is
// named here in lower case, slot 1 with back-slashes, slot 2 names another
// computer and slot 3 has no program.
// What slot 1's Winamp answers to `member`: its program is not on this
// computer, so the command is refused aloud.
std::string RefusedBySlot1(const std::string& member) {
  return "[kvoMusic: Winamp 1: " + member + " refused: its program \\Winamp\\winamp.exe does not exist]";
}

std::string TableConfiguration(const std::string& slot = "0") {
  Configuration configuration;
  configuration.library_database = "/srv/music/kvoMusic.db";
  configuration.playlist_path2 = "/srv/m3u/";
  configuration.cover_path = "/covers/";
  configuration.playlist_path = "/srv/pla/";
  configuration.homeseer_computer = "//hs/homeseer";
  configuration.executables = {"//" + Lower(ThisComputer()) + "/jukebox/cdj",
                               "\\\\" + ThisComputer() + "\\Winamp\\winamp.exe", "//elsewhere/Winamp/winamp.exe", ""};
  configuration.player_counts = {1, 0, 2, 1, 0, 0};
  return Frame(slot + T + ConfigurationPayload(configuration));
}

TEST(KvoMusicServer, ShortMessagesComeBackByteForByte) {
  ServerProcess server({"--port", "0"});
  ASSERT_GT(server.Port(), 0) << server.FirstLine();
  EXPECT_EQ(server.FirstLine().rfind("listening on 0.0.0.0:", 0), 0u) << server.FirstLine();

  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::string answer;
    std::size_t frames;
  };
  const std::vector<Case> cases = {
      {"ping", {Ping(3, 17)}, Ping(3, 17), 1},
      {"empty frame", {S + E}, S + E, 1},
      {"one field", {S + "7" + E}, S + "7" + E, 1},
      {"junk and a stray end before a frame", {"x" + E + S + "2" + T + "5" + E}, Ping(2, 5), 1},
      {"split over several writes", {S + "1", T, "4", "2" + E}, Ping(1, 42), 1},
      {"two frames and the start of a third", {Ping(4, 1) + Ping(4, 2) + S + "4" + T, "3" + E}, Ping(4, 1) + Ping(4, 2) + Ping(4, 3), 3},
      {"NUL and text outside ASCII travel unchanged", {S + "0\0a\xc3\xa9"s + E}, S + "0\0a\xc3\xa9"s + E, 1},
  };
  Client client(server.Port());
  for (const Case& c : cases) {
    for (const std::string& write : c.writes) {
      client.Send(write);
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(client.Receive(c.frames), c.answer) << c.name;
  }
  // The log shows control characters in a readable form.
  EXPECT_TRUE(server.WaitForLog("Received: <3|17> from 127.0.0.1(1)"));
  EXPECT_TRUE(server.LogHas("Sending: 3|17"));
  EXPECT_TRUE(server.LogHas("Connection request id 1 from 127.0.0.1"));
  const std::vector<std::string> lines = server.LogLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Starting")))
      << lines[0];
  EXPECT_TRUE(server.LogHas("Listening to port: " + std::to_string(server.Port())));
}

// The log keeps a line for every frame answered, in order, also when the
// server is stopped right after its replies (the log is written a few lines at
// a time, and whole at the shutdown).
TEST(KvoMusicServer, EveryAnsweredFrameIsInTheLogAfterAnImmediateShutdown) {
  ServerProcess server({"--port", "0"});
  ASSERT_GT(server.Port(), 0);
  Client client(server.Port());
  std::string pings;
  for (int k = 0; k < 300; ++k) pings += Ping(1, k);
  client.Send(pings);
  EXPECT_EQ(client.Receive(300), pings);
  EXPECT_EQ(server.Terminate(), 0);
  std::vector<std::string> sent;
  for (const std::string& line : server.LogTexts()) {
    if (line.starts_with("Sending: ")) sent.push_back(line);
  }
  ASSERT_EQ(sent.size(), 300u);
  for (int k = 0; k < 300; ++k) EXPECT_EQ(sent[k], "Sending: 1|" + std::to_string(k));
}

// What a peer sends cannot forge log lines, and a long chunk is logged cut.
TEST(KvoMusicServer, ReceivedChunksAreLoggedAsOneLineOfBoundedLength) {
  ServerProcess server({"--port", "0"});
  ASSERT_GT(server.Port(), 0);
  Client client(server.Port());
  client.Send("x\r\n2026-01-01 00:00:00 Connection refused: forged\x1b[2J\x7f");
  EXPECT_TRUE(server.WaitForLog(
      "Received: x\\x0D\\x0A2026-01-01 00:00:00 Connection refused: forged\\x1B[2J\\x7F from 127.0.0.1(1)"));
  // Junk is logged once a connection: a long chunk on a connection of its own.
  Client other(server.Port());
  const std::string chunk(3000, 'a');
  other.Send(chunk);
  EXPECT_TRUE(server.WaitForLog("Received: " + chunk.substr(0, 1024) + "... (3000 bytes) from 127.0.0.1(2)"));
  for (const std::string& line : server.LogTexts()) EXPECT_NE(line.rfind("Connection refused", 0), 0u) << line;
}

TEST(KvoMusicServer, EachConnectionKeepsItsOwnPartialFrame) {
  ServerProcess server({"--port", "0"});
  ASSERT_GT(server.Port(), 0);
  Client a(server.Port());
  Client b(server.Port());
  a.Send(S + "1" + T);
  std::this_thread::sleep_for(30ms);
  b.Send(S + "2" + T + "9");
  std::this_thread::sleep_for(30ms);
  a.Send("5" + E);
  std::this_thread::sleep_for(30ms);
  b.Send(E);
  EXPECT_EQ(a.Receive(1), Ping(1, 5));
  EXPECT_EQ(b.Receive(1), Ping(2, 9));
  // Each frame's line names the connection it came on, not the newest.
  EXPECT_TRUE(server.WaitForLog("Received: <1|5> from 127.0.0.1(1)"));
  EXPECT_TRUE(server.WaitForLog("Received: <2|9> from 127.0.0.1(2)"));
}

TEST(KvoMusicServer, ConfigurationThenCommandsToHostedAndUnhostedSlots) {
  ServerProcess server({"--port", "0"});
  ASSERT_GT(server.Port(), 0);
  Client client(server.Port());

  // Before any configuration no command is answered: the ping behind it comes first.
  client.Send(Command("1", "PlayPlayer") + Ping(9, 1));
  EXPECT_EQ(client.Receive(1), Ping(9, 1));

  client.Send(TableConfiguration());
  struct Case {
    const char* name;
    std::string command;
    std::string reply;  // "" when the server must stay silent
  };
  const std::vector<Case> cases = {
      {"hosted Winamp", Command("1", "PlayPlayer"), S + "1" + T + "PlayPlayer" + T + T + RefusedBySlot1("PlayPlayer") + E},
      {"hosted CDJ named in lower case", Command("0", "GetCurrentVolume"), S + "0" + T + "GetCurrentVolume" + T + T + E},
      {"member names match with case", Command("1", "getplayerinfo"), S + "1" + T + "getplayerinfo" + T + T + E},
      {"member the server does not perform", Command("1", "PlayerMuteToggle"),
       S + "1" + T + "PlayerMuteToggle" + T + T + E},
      {"Winamp on another computer", Command("2", "PlayPlayer"), ""},
      {"WMP without a program", Command("3", "PlayPlayer"), ""},
      {"empty slot", Command("4", "PlayPlayer"), ""},
      {"slot is not a number", Command("x", "PlayPlayer"), ""},
  };
  for (const Case& c : cases) {
    client.Send(c.command + Ping(9, 2));
    EXPECT_EQ(client.Receive(c.reply.empty() ? 1 : 2), c.reply + Ping(9, 2)) << c.name;
  }

  // LoadPlaylist to a Winamp that cannot start answers no handle, and the
  // failure names why.
  client.Send(Command("1", "LoadPlaylist", "rock.m3u"));
  const std::vector<std::string> load = SplitFields(client.Receive(1).substr(1));
  ASSERT_EQ(load.size(), 4u);
  EXPECT_EQ(load[2], "");
  EXPECT_NE(load[3].find("winamp.exe does not exist"), std::string::npos) << load[3];

  // Failures gather in the pending text, in order, and travel with the next
  // reply only; pings neither carry nor empty it.
  client.Send(Command("99", "PlayPlayer") + Command("1", "PlayPlaylistItem", "x") + Ping(9, 3));
  EXPECT_EQ(client.Receive(2), S + "1" + T + "PlayPlaylistItem" + T + T +
                                   "; ProcessPacket Subscript out of range; ProcessPacket Type mismatch" + E +
                                   Ping(9, 3));
  client.Send(Command("1", "StopPlayer"));
  EXPECT_EQ(client.Receive(1), S + "1" + T + "StopPlayer" + T + T + RefusedBySlot1("StopPlayer") + E);

  // PlayerExit answers, then the slot stays silent until the next configuration.
  client.Send(Command("1", "PlayerExit"));
  EXPECT_EQ(client.Receive(1), S + "1" + T + "PlayerExit" + T + T + E);
  client.Send(Command("1", "PlayPlayer") + Ping(9, 4));
  EXPECT_EQ(client.Receive(1), Ping(9, 4));
  client.Send(TableConfiguration("1") + Command("1", "PlayPlayer"));
  EXPECT_EQ(client.Receive(1), S + "1" + T + "PlayPlayer" + T + T + RefusedBySlot1("PlayPlayer") + E);

  // The log is written shortly after the replies: the last line first.
  EXPECT_TRUE(server.WaitForLog("Sending: 1|PlayPlayer| to 127.0.0.1"));
  const std::string here = ThisComputer();
  std::string upper = here;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(server.LogHas("Executable received for //elsewhere/Winamp/winamp.exe, This Computer is " + upper +
                            ", Requested Computer is ELSEWHERE, Exe is , Index is 2"));
  EXPECT_TRUE(server.LogHas("Executable received for , This Computer is " + upper + ", Exe is , Index is 3"));

  // ServerExit: no reply, the connection closes, the program ends with 0.
  client.Send(Command("1", "ServerExit"));
  EXPECT_EQ(client.Receive(1, 1s), "");
  EXPECT_TRUE(client.WaitClosed());
  EXPECT_EQ(server.WaitExit(), 0);
  const std::vector<std::string> log = server.LogTexts();
  const std::vector<std::string> expected = {"Received: <1|ServerExit|> from 127.0.0.1(1)",
                                             "Unloading",
                                             "Unloading  Player 0",
                                             "Unloading  Player 1",
                                             "Closing Handle 0 for Player 1",
                                             "Unloading  Player 2",
                                             "Closing Handle 0 for Player 2",
                                             "Unloading  Player 3"};
  // Slot 0 to 3 hold players (the unhosted ones too), a released Winamp says
  // so, the one whose command asked for the exit too; then the connection.
  ASSERT_GE(log.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(expected.size()) - 1, log.end() - 1), expected);
  EXPECT_EQ(log.back(), "Connection closed: 127.0.0.1");
}

TEST(KvoMusicServer, ConfigurationWithoutNumericSlotChangesNothing) {
  ServerProcess server({"--port", "0"});
  ASSERT_GT(server.Port(), 0);
  Client client(server.Port());
  client.Send(TableConfiguration("x") + Command("1", "PlayPlayer") + Ping(9, 1));
  EXPECT_EQ(client.Receive(1), Ping(9, 1));
}

TEST(KvoMusicServer, PeersNotOnTheAllowListAreClosedAtOnce) {
  ServerProcess server({"--port", "0", "--allow", "127.0.0.2"});
  ASSERT_GT(server.Port(), 0);
  Client stranger(server.Port());
  stranger.Send(Ping(3, 17));
  EXPECT_EQ(stranger.Receive(1, 1s), "");
  EXPECT_TRUE(stranger.WaitClosed());
  EXPECT_TRUE(server.WaitForLog("Connection refused: 127.0.0.1 is not on the allow-list"));
  EXPECT_FALSE(server.LogHas("Received: <3|17> from 127.0.0.1(1)"));

  Client friendly(server.Port(), "127.0.0.2");
  friendly.Send(Ping(3, 17));
  EXPECT_EQ(friendly.Receive(1), Ping(3, 17));
}

TEST(KvoMusicServer, PortInUseEndsTheRunWithAFailure) {
  ServerProcess first({"--port", "0", "--bind", "127.0.0.1"});
  ASSERT_GT(first.Port(), 0);
  EXPECT_EQ(first.FirstLine().rfind("listening on 127.0.0.1:", 0), 0u) << first.FirstLine();
  ServerProcess second({"--port", std::to_string(first.Port()), "--bind", "127.0.0.1"});
  EXPECT_EQ(second.Port(), -1) << second.FirstLine();
  const std::optional<int> status = second.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  const std::vector<std::string> log = second.LogTexts();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Starting");
  EXPECT_EQ(log[1].rfind("Cannot listen on 127.0.0.1:" + std::to_string(first.Port()) + ": ", 0), 0u) << log[1];
}

TEST(KvoMusicServer, SigtermUnloadsPlayersAndClosesConnectionsNewestFirst) {
  ServerProcess server({"--port", "0", "--allow", "127.0.0.1,127.0.0.2"});
  ASSERT_GT(server.Port(), 0);
  Client first(server.Port());
  first.Send(TableConfiguration() + Command("1", "PlayPlayer"));
  ASSERT_EQ(first.Receive(1), S + "1" + T + "PlayPlayer" + T + T + RefusedBySlot1("PlayPlayer") + E);
  Client second(server.Port(), "127.0.0.2");
  second.Send(Ping(0, 1));
  ASSERT_EQ(second.Receive(1), Ping(0, 1));

  EXPECT_EQ(server.Terminate(), 0);
  EXPECT_TRUE(first.WaitClosed());
  EXPECT_TRUE(second.WaitClosed());
  const std::vector<std::string> log = server.LogTexts();
  const std::vector<std::string> expected = {"Unloading",
                                             "Unloading  Player 0",
                                             "Unloading  Player 1",
                                             "Closing Handle 0 for Player 1",
                                             "Unloading  Player 2",
                                             "Closing Handle 0 for Player 2",
                                             "Unloading  Player 3",
                                             "Connection closed: 127.0.0.2",
                                             "Connection closed: 127.0.0.1"};
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(expected.size()), log.end()), expected);
}

TEST(KvoMusicServer, OversizedFrameClosesTheConnection) {
  ServerProcess server({"--port", "0"});
  ASSERT_GT(server.Port(), 0);
  Client client(server.Port());
  try {
    client.Send(S + std::string(kMaxFrameBytes + 64 * 1024, 'a'));
  } catch (const std::runtime_error&) {
    // The server may close while the bytes are still going out.
  }
  EXPECT_TRUE(client.WaitClosed(5s));
  EXPECT_TRUE(server.WaitForLog("Receive buffer over 1048576 bytes without a frame end from 127.0.0.1: frame dropped"));
  // The server goes on serving others.
  Client other(server.Port());
  other.Send(Ping(1, 1));
  EXPECT_EQ(other.Receive(1), Ping(1, 1));
}

// A server hosting one CDJ slot of this computer, whose program is the
// jukebox stand-in, and a client that has sent it the configuration.
class JukeboxServer {
 public:
  explicit JukeboxServer(const fs::path& folder) : home_(folder / "home"), exe_(folder / "cdj" / "cdj.exe") {
    library_ = test::MakeJukeboxLibrary(folder, home_);
    const fs::path registry_file = home_ / "Config" / std::string(library::kRegistryFile);
    ini::IniFile registry = ini::IniFile::Load(registry_file);
    registry.Set(library::kSlinkeServerOptionsKey, "COM Ports to Check", "1");  // the Slink-e server is set up here
    registry.Save(registry_file);
    // The jukebox program the server starts finds the same folders.
    fs::create_directories(exe_.parent_path());
    fs::create_symlink(fs::path(KVO_BIN_DIR) / "jukebox-standin", exe_);
    ::setenv("KVO_WINDOWS_DIR", (folder / "windows").c_str(), 1);
    ::setenv("KVO_HOME", home_.c_str(), 1);
    server_.emplace(std::vector<std::string>{"--port", "0"});
    ::unsetenv("KVO_WINDOWS_DIR");
    ::unsetenv("KVO_HOME");
    if (server_->Port() <= 0) return;
    client_.emplace(server_->Port());
    configuration_.library_database = library_.database.native();
    configuration_.playlist_path = library_.playlists.native() + "/";
    configuration_.cover_path = "/covers/";
    configuration_.homeseer_computer = home_.native();
    configuration_.executables = {"//" + ThisComputer() + exe_.native()};
    configuration_.player_counts = {1, 0, 0, 0, 0, 0};
    Configure();
  }

  ServerProcess& Server() { return *server_; }
  Client& Connection() { return *client_; }
  bool Started() const { return client_.has_value(); }

  // Sends the configuration, as a plug-in does first on each connection.
  void Configure() {
    client_->Send(Frame("0" + T + ConfigurationPayload(configuration_)) + Ping(9, 1));
    EXPECT_EQ(client_->Receive(1), Ping(9, 1));
  }
  // Sends a command of slot 0; answers the result field of its reply.
  std::string Answer(const std::string& member, const std::string& argument = "") {
    client_->Send(Command("0", member, argument));
    const std::vector<std::string> fields = SplitFields(client_->Receive(1).substr(1));
    return fields.size() >= 3 ? fields[2] : std::string("<no answer>");
  }
  static bool WaitFor(const std::function<bool()>& condition) { return test::Eventually(condition, 10s, 20ms); }
  // A jukebox program the server failed to end would outlive the test and
  // hold its output open: it ends with the test's server.
  ~JukeboxServer() {
    for (const pid_t pid : JukeboxPids()) ::kill(pid, SIGKILL);
  }
  JukeboxServer(const JukeboxServer&) = delete;
  JukeboxServer& operator=(const JukeboxServer&) = delete;

  // Whether a process started from the jukebox program's path still runs.
  bool JukeboxRuns() const { return !JukeboxPids().empty(); }
  std::vector<pid_t> JukeboxPids() const {
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream file(entry.path() / "cmdline");
      std::string program;
      if (std::getline(file, program, '\0') && program == exe_.native()) {
        pids.push_back(static_cast<pid_t>(std::stol(entry.path().filename().native())));
      }
    }
    return pids;
  }

 private:
  fs::path home_;
  fs::path exe_;
  test::JukeboxLibraryFiles library_;
  std::optional<ServerProcess> server_;
  std::optional<Client> client_;
  Configuration configuration_;
};

// A CDJ slot of this computer: the server starts the jukebox program and its
// own Slink-e link drives it; the records come back, "same" while unchanged,
// and whole again after the next configuration (a restarted plug-in has none).
TEST(KvoMusicServer, HostsACDJSlotThroughItsOwnJukeboxLink) {
  test::TempFolder folder("server-cdj");
  JukeboxServer jukebox(folder.Path());
  ASSERT_TRUE(jukebox.Started()) << jukebox.Server().FirstLine();
  const auto answer = [&](const std::string& member) { return jukebox.Answer(member); };
  const auto wait_for = JukeboxServer::WaitFor;
  // The server starts the jukebox program; the commands wait until it reports its start-up.
  jukebox.Answer("LoadPlaylist", "Party.pla");
  ASSERT_TRUE(wait_for([&] { return answer("GetPlayerStatus") == "stopped"; }));
  answer("PlayPlaylist");
  ASSERT_TRUE(wait_for([&] { return answer("GetPlayerStatus") == "playing"; }));
  // The server reads the playlist again after each command and each new
  // track: the record is whole once the item playing is known in it and it
  // stays "same" for a while.
  std::string playlist;
  int unchanged = 0;
  const auto whole = [&] {
    const std::vector<std::string> fields = Split(playlist, std::string(1, '\0'));
    return fields.size() == 13 + 5 * 3 + 1 && !fields[5].empty();
  };
  ASSERT_TRUE(wait_for([&] {
    std::string record = answer("GetPlaylistStatus");
    if (record != "same") {
      playlist = std::move(record);
      unchanged = 0;
    }
    return whole() && ++unchanged >= 10;
  })) << playlist;
  EXPECT_NE(playlist.find("Dancing Queen"), std::string::npos);
  jukebox.Configure();  // the same configuration: the jukebox plays on
  EXPECT_EQ(answer("GetPlaylistStatus"), playlist);
  EXPECT_EQ(answer("GetPlaylistStatus"), "same");
  EXPECT_EQ(answer("GetPlayerStatus"), "playing");
  EXPECT_EQ(answer("GetCurrentVolume"), "");
  answer("UnloadPlayer");  // the jukebox program exits
  EXPECT_TRUE(wait_for([&] { return answer("GetPlayerStatus") == "sleeping"; }));
  EXPECT_TRUE(wait_for([&] { return !jukebox.JukeboxRuns(); }));
}

// However the server is told to end, the jukebox program it started hears
// "cdj:exit" and ends with it.
TEST(KvoMusicServer, EndsTheJukeboxProgramItStartedWhenItEnds) {
  const std::function<void(JukeboxServer&)> ends[] = {
      [](JukeboxServer& jukebox) { jukebox.Connection().Send(Command("0", "ServerExit")); },
      [](JukeboxServer& jukebox) { jukebox.Server().Terminate(); },
  };
  for (const auto& end : ends) {
    test::TempFolder folder("server-cdj-exit");
    JukeboxServer jukebox(folder.Path());
    ASSERT_TRUE(jukebox.Started()) << jukebox.Server().FirstLine();
    jukebox.Answer("LoadPlaylist", "Party.pla");
    ASSERT_TRUE(JukeboxServer::WaitFor([&] { return jukebox.Answer("GetPlayerStatus") == "stopped"; }));
    ASSERT_TRUE(jukebox.JukeboxRuns());
    end(jukebox);
    EXPECT_EQ(jukebox.Server().WaitExit(10s), 0);
    EXPECT_TRUE(JukeboxServer::WaitFor([&] { return !jukebox.JukeboxRuns(); }))
        << "the server's log:\n"
        << Join(jukebox.Server().LogLines(), "\n");
  }
}

}  // namespace
}  // namespace kvo::remote
