// Starts the real kvohost with the real plug-in on a temporary host folder
// and a free port, and talks to it over 127.0.0.1.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/vb.h"
#include "platform/host/host_tables.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/loopback_listener.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kvo::ToText;
using kvo::test::Eventually;
using kvo::test::FreePort;
using kvo::test::HttpConnection;
using kvo::test::HttpGet;
using kvo::test::HttpReply;
using kvo::test::Process;
using kvo::test::ProcessesOf;
using kvo::test::ReadFile;
using kvo::test::Throughout;
using kvo::test::WriteFile;

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

class KvohostTest : public ::testing::Test {
 protected:
  static fs::path Program() { return fs::path(KVO_BIN_DIR) / "kvohost"; }

  // Starts kvohost on any free port; returns the port it printed.
  unsigned short Start(Process& host) {
    const unsigned short port = host.WaitListening(30s);
    EXPECT_FALSE(host.FirstLine().empty()) << "no listening line";
    EXPECT_EQ(host.FirstLine().rfind("listening on http://127.0.0.1:", 0), 0u) << host.FirstLine();
    return port;
  }

  // A host folder with one Winamp slot (the stand-in as its program), the
  // playlists Party and Jazz, their playlist devices Q41 and Q42, and
  // `other_devices` devices of another house code.
  fs::path WinampHost(int other_devices = 0) {
    const fs::path winamp = temp_ / "winamp" / "winamp.exe";
    fs::create_directories(winamp.parent_path());
    fs::create_symlink(fs::path(KVO_BIN_DIR) / "winamp-standin", winamp);
    for (const char* playlist : {"Party", "Jazz"}) {
      WriteFile(temp_ / "m3u" / (std::string(playlist) + ".m3u"), kvo::test::OnMusicDisk("#EXTM3U\n#EXTINF:245,Abba - SOS\n/music/Abba - SOS.mp3\n", temp_ / "music"));
    }
    WriteFile(home_ / "Config" / "kvoMusic.ini", "[Corvane]\nPlayerCountWinamp=1\nWinamp1=1\nWinamp1Exe=" +
                                                     winamp.string() + "\nAutoShuffle=0\nPlayListPath2=" +
                                                     (temp_ / "m3u").string() + "\n");
    std::string tables =
        "[Device 1001]\nf.Name=s:Party\nf.hc=s:Q\nf.dc=s:41\nf.interface=s:kvoMusic\n"
        "[Device 1002]\nf.Name=s:Jazz\nf.hc=s:Q\nf.dc=s:42\nf.interface=s:kvoMusic\n";
    for (int i = 0; i < other_devices; ++i) {
      tables += "[Device " + std::to_string(2000 + i) + "]\nf.Name=s:Lamp " + std::to_string(i) +
                "\nf.hc=s:R\nf.dc=s:" + std::to_string(i + 1) + "\n";
    }
    WriteFile(home_ / "Data" / "hostdata.ini", tables);
    ::setenv("KVO_WINDOWS_DIR", (temp_ / "windows").c_str(), 1);
    return winamp;
  }

  void TearDown() override { ::unsetenv("KVO_WINDOWS_DIR"); }

  kvo::test::TempFolder temp_{"kvohost"};
  fs::path home_ = temp_ / "home";  // made by kvohost
};

constexpr const char* kPoll = "/kvoMusic/kvoMusic.asp?Frame=Monitor&ClientAction=0~unloaded~1~~~~~~";

// The number of threads the process runs.
int ThreadsOf(pid_t pid) {
  for (const std::string& line : kvo::test::SplitLines(ReadFile("/proc/" + std::to_string(pid) + "/status"))) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

TEST_F(KvohostTest, LoadsThePluginServesTheSiteAndShutsDownOnSigterm) {
  WriteFile(home_ / "Config" / "kvoMusic.ini", "[Corvane]\ndebugMode=1\n");
  WriteFile(home_ / "html" / "hello.txt", "hello from html");
  Process host(Program(), {"--home", home_.string(), "--port", "0"});
  const unsigned short port = Start(host);
  ASSERT_NE(port, 0);

  const std::string log_path = (home_ / "Logs" / "host.log").string();
  EXPECT_NE(ReadFile(log_path).find("\tkvoMusic\tVersion 1.11.58 Registered with Homeseer\n"), std::string::npos)
      << ReadFile(log_path);
  const std::string settings = ReadFile(home_ / "Config" / "settings.ini");
  EXPECT_NE(settings.find("[Plugins]\nkvoMusic=1\n"), std::string::npos);
  // The site's address as the host's web server records it.
  EXPECT_NE(settings.find("svrip=127.0.0.1\nsvrport=" + std::to_string(port) + "\n"), std::string::npos) << settings;
  // The first run installs the default files, and the start-up seeds the library from them.
  EXPECT_NE(ReadFile(home_ / "Data" / "kvoMusic" / "Genre.txt").find("\"Blues\""), std::string::npos);
  EXPECT_TRUE(fs::exists(home_ / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt"));
  for (const char* folder : {"Config", "Data/kvoMusic", "Scripts/kvoMusic", "html", "Logs", "bin/kvoMusic"}) {
    EXPECT_TRUE(fs::is_directory(home_ / folder)) << folder;
  }
  // The programs the plug-in starts, linked where it starts them.
  EXPECT_EQ(fs::read_symlink(home_ / "ScaleImage"), fs::path(KVO_BIN_DIR) / "ScaleImage");
  EXPECT_EQ(fs::read_symlink(home_ / "bin" / "kvoMusic" / "kvoMusicServer"), fs::path(KVO_BIN_DIR) / "kvoMusicServer");

  // The four menu entries, in order, each a link that selects it.
  const HttpReply menu = HttpGet(port, "/hs/menu");
  EXPECT_EQ(menu.status, 200);
  std::size_t at = 0;
  for (const char* entry : {"Setup and Tools", "Now Playing", "Playlist Picker", "Help"}) {
    const std::string link = ">" + std::string(entry) + "</a>";
    const std::size_t found = menu.body.find(link, at);
    EXPECT_NE(found, std::string::npos) << entry << "\n"
                                        << menu.body;
    if (found != std::string::npos) at = found;
  }
  EXPECT_NE(menu.body.find("/hs/menu/select?text=Now%20Playing"), std::string::npos);

  // The plug-in's page, the device list, host routes and static files.
  EXPECT_EQ(HttpGet(port, "/kvoMusic/kvoMusic.asp").status, 200);
  const HttpReply devices = HttpGet(port, "/hs/devices.json");
  EXPECT_EQ(devices.status, 200);
  EXPECT_NE(devices.head.find("application/json"), std::string::npos);
  EXPECT_EQ(devices.body.rfind("[", 0), 0u);
  EXPECT_EQ(HttpGet(port, "/hs/devices").status, 200);
  EXPECT_EQ(HttpGet(port, "/hs/setio?dc=Q3&cmd=19&value=2").status, 303);
  EXPECT_EQ(HttpGet(port, "/hs/setio?dc=Q3&cmd=19&value=99999").status, 400);
  EXPECT_EQ(HttpGet(port, "/hs/button?text=Nobody%20play").status, 303);
  EXPECT_EQ(HttpGet(port, "/hs/writelog?source=Track_File_Cmd&message=next").status, 200);
  EXPECT_NE(ReadFile(log_path).find("\tTrack_File_Cmd\tnext\n"), std::string::npos);
  EXPECT_EQ(HttpGet(port, "/hello.txt").body, "hello from html");
  for (const char* escape : {"/../Config/settings.ini", "/%2e%2e/Config/settings.ini", "/..%2fConfig/settings.ini",
                             "/a/../../Config/settings.ini"}) {
    const HttpReply refused = HttpGet(port, escape);
    EXPECT_EQ(refused.status, 404) << escape;
    EXPECT_EQ(refused.body.find("kvoMusic=1"), std::string::npos) << escape;
  }

  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(20s), std::optional<int>(0));
  EXPECT_NE(ReadFile(log_path).find("\tkvoMusic Debug\tShutdown IO Unloading Remote Servers\n"), std::string::npos)
      << ReadFile(log_path);
}

// A player program started by the plug-in holds none of kvohost's sockets:
// while it still runs, kvohost starts again on its port.
TEST_F(KvohostTest, APlayerItStartedDoesNotKeepItsPortAfterItStops) {
  const fs::path winamp = WinampHost();
  const std::string port = std::to_string(FreePort());

  std::vector<pid_t> players;
  {
    Process host(Program(), {"--home", home_.string(), "--port", port});
    ASSERT_EQ(std::to_string(Start(host)), port);
    EXPECT_EQ(HttpGet(static_cast<unsigned short>(std::stoi(port)), "/hs/setio?dc=Q41&cmd=19&value=0").status, 303);
    Eventually(
        [&] {
          players = ProcessesOf(winamp);
          return !players.empty();
        },
        5s, 50ms);
    ASSERT_EQ(players.size(), 1u) << "the playlist did not start the player";
    // Killed, so that no shutdown can end the player first.
    host.Signal(SIGKILL);
    EXPECT_EQ(host.Wait(20s), std::optional<int>(128 + SIGKILL));
  }
  ASSERT_EQ(ProcessesOf(winamp), players);

  Process again(Program(), {"--home", home_.string(), "--port", port});
  EXPECT_EQ(std::to_string(again.WaitListening(30s)), port) << again.FirstLine() << again.Stderr();
  for (const pid_t player : players) ::kill(player, SIGKILL);
}

// The processes whose parent is `parent` and that have ended without being
// collected (state Z, "<defunct>").
std::vector<pid_t> UncollectedChildrenOf(pid_t parent) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (command) state ppid ...": the command may hold blanks and ")".
    const std::string stat = ReadFile(entry.path() / "stat");
    const std::size_t after = stat.rfind(") ");
    if (after == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + after + 2, "%c %d", &state, &ppid) == 2 && ppid == parent && state == 'Z') {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

// Every program kvohost starts is collected when it ends: the Winamp
// stand-in, killed while it plays, and ScaleImage, run for the cover of the
// track it played, leave no <defunct> child of kvohost behind.
TEST_F(KvohostTest, EveryProgramItStartsIsCollectedWhenItEnds) {
  const fs::path winamp = WinampHost();
  // A splash image: the cover frame of a track without a cover runs ScaleImage on it.
  fs::create_directories(home_ / "html" / "kvoMusic" / "splash");
  fs::copy_file(fs::path(KVO_SOURCE_DIR) / "tests" / "browser" / "fixtures" / "blank.gif",
                home_ / "html" / "kvoMusic" / "splash" / "blank.gif");
  const fs::path scaled = home_ / "html" / "kvoMusic" / "kvoMusic.jpg";
  Process host(Program(), {"--home", home_.string(), "--port", "0"});
  const unsigned short port = Start(host);
  ASSERT_NE(port, 0);
  EXPECT_EQ(HttpGet(port, "/hs/setio?dc=Q41&cmd=19&value=0").status, 303);
  std::vector<pid_t> players;
  ASSERT_TRUE(Eventually(
      [&] {
        players = ProcessesOf(winamp);
        return !players.empty() && fs::exists(scaled);
      },
      10s, 50ms))
      << "the player or the cover did not start";

  for (const pid_t player : players) ::kill(player, SIGKILL);
  EXPECT_TRUE(Eventually([&] { return ProcessesOf(winamp).empty(); }, 5s, 50ms));
  std::vector<pid_t> uncollected;
  EXPECT_TRUE(Eventually(
      [&] {
        uncollected = UncollectedChildrenOf(host.Pid());
        return uncollected.empty();
      },
      5s, 50ms))
      << uncollected.size() << " ended programs left uncollected, the first " << uncollected.front();
}

// Browsers keep their connections open between polls: a hundred of them are
// served side by side, without a thread each.
TEST_F(KvohostTest, AHundredKeptAliveConnectionsWhilePolling) {
  WinampHost();
  Process host(Program(), {"--home", home_.string(), "--port", "0"});
  const unsigned short port = Start(host);
  ASSERT_NE(port, 0);
  std::vector<std::unique_ptr<HttpConnection>> held;
  for (int i = 0; i < 100; ++i) {
    held.push_back(std::make_unique<HttpConnection>(port));
    ASSERT_EQ(held.back()->Get(kPoll).status, 200) << i;
  }
  HttpConnection poller(port);
  for (int round = 0; round < 3; ++round) {
    // Every held connection asks at once, then reads its answer.
    for (auto& connection : held) connection->Send(kPoll);
    EXPECT_EQ(poller.Get("/hs/devices.json").status, 200);
    for (std::size_t i = 0; i < held.size(); ++i) EXPECT_EQ(held[i]->Receive().status, 200) << round << " " << i;
  }
  EXPECT_LT(ThreadsOf(host.Pid()), 40);
}

// The plug-in's page and the host's routes read a few short values, which
// their pages send in a URL: a form of megabytes there (one ClientAction of
// "~") is refused with 413 from its head, before its bytes are read, and
// never reaches the host; a poll, as a URL or as a short form, is answered
// as ever, and a page of the web folder still takes a longer form.
TEST_F(KvohostTest, AFormOfMegabytesForThePluginsPageIsRefusedFromItsHead) {
  WinampHost();
  WriteFile(home_ / "html" / "hello.txt", "hello from html");
  Process host(Program(), {"--home", home_.string(), "--port", "0"});
  const unsigned short port = Start(host);
  ASSERT_NE(port, 0);
  // A poll whose state the house read is answered with the watchdog's reset
  // (a page that sent none gets the page that starts the poll, without it).
  const std::string reset = "Frame.name=hWDT|Form.name=WDTForm|ClientAction.value=0~unloaded~";
  HttpConnection browser(port);
  const HttpReply polled = browser.Get(kPoll);
  ASSERT_EQ(polled.status, 200);
  EXPECT_NE(polled.body.find(reset), std::string::npos) << polled.body;
  browser.Send("/kvoMusic/kvoMusic.asp", "Frame=Monitor&ClientAction=0~unloaded~1~~~~~~");
  const HttpReply posted = browser.Receive();
  EXPECT_EQ(posted.status, 200);
  EXPECT_NE(posted.body.find(reset), std::string::npos) << posted.body;

  const std::string megabytes = "ClientAction=" + std::string(8 * 1024 * 1024 - 14, '~');
  HttpConnection storm(port, "127.0.0.2");
  storm.Send("/kvoMusic/kvoMusic.asp?Frame=Monitor", megabytes);
  const HttpReply refused = storm.Receive();
  EXPECT_EQ(refused.status, 413);
  EXPECT_LT(refused.body.size(), 100u);  // not the value echoed back
  // A refusal needs only the head: those rows send no body at all.
  const struct {
    const char* target;
    std::size_t length;
    bool sends_body;
    const char* status;
  } announced[] = {
      {"/kvoMusic/kvoMusic.asp?Frame=Monitor", megabytes.size(), false, "413"},
      {"/hs/writelog?source=a", 100 * 1024, false, "413"},
      {"/hello.txt", 100 * 1024, true, "200"},
  };
  for (const auto& each : announced) {
    const std::string answer = kvo::test::HttpExchange(
        port, "POST " + std::string(each.target) +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                  "Content-Length: " +
                  std::to_string(each.length) + "\r\n\r\n" +
                  (each.sends_body ? "message=" + std::string(each.length - 8, 'm') : ""));
    EXPECT_EQ(answer.substr(0, 13), "HTTP/1.1 " + std::string(each.status) + " ") << each.target << "\n"
                                                                                  << answer.substr(0, 200);
  }
  EXPECT_EQ(browser.Get(kPoll).status, 200);
  EXPECT_EQ(ReadFile(home_ / "Logs" / "host.log").find("\ta\tmmm"), std::string::npos);
}

// The host's setting bounds the open connections; one more takes the place
// of the kept connection idle longest.
TEST_F(KvohostTest, TheMostConnectionsComeFromTheHostsSettings) {
  WriteFile(home_ / "Config" / "settings.ini", "[Settings]\nsvrmaxconnections=2\n");
  {
    Process host(Program(), {"--home", home_.string(), "--port", "0"});
    const unsigned short port = Start(host);
    ASSERT_NE(port, 0);
    auto first = std::make_unique<HttpConnection>(port);
    HttpConnection second(port);
    ASSERT_EQ(first->Get("/hs/devices.json").status, 200);
    ASSERT_EQ(second.Get("/hs/devices.json").status, 200);
    HttpConnection third(port);
    third.Send("/hs/devices.json");
    EXPECT_EQ(third.Receive().status, 200);
    EXPECT_TRUE(first->ClosedByServer(2000));
    EXPECT_EQ(second.Get("/hs/devices.json").status, 200);
  }
  WriteFile(home_ / "Config" / "settings.ini", "[Settings]\nsvrmaxconnections=many\n");
  Process host(Program(), {"--home", home_.string(), "--port", "0"});
  ASSERT_NE(Start(host), 0);
  EXPECT_NE(ReadFile(home_ / "Logs" / "host.log")
                .find("svrmaxconnections many is not a number from 1 to 100000; the web server takes 512 connections"),
            std::string::npos);
}

// Polls that change nothing write nothing: the tables file keeps its time
// and its content.
TEST_F(KvohostTest, APollThatChangesNothingLeavesTheTablesFileUntouched) {
  WinampHost();
  Process host(Program(), {"--home", home_.string(), "--port", "0"});
  const unsigned short port = Start(host);
  ASSERT_NE(port, 0);
  HttpConnection browser(port);
  ASSERT_EQ(browser.Get(kPoll).status, 200);
  std::this_thread::sleep_for(1500ms);  // what the first poll changed is written by now
  const fs::path tables = home_ / "Data" / "hostdata.ini";
  const auto written = fs::last_write_time(tables);
  const std::string content = ReadFile(tables);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(browser.Get(kPoll).status, 200);
  EXPECT_TRUE(Throughout([&] { return fs::last_write_time(tables) == written && ReadFile(tables) == content; }, 1500ms));
}

// A host killed in the middle of device commands leaves a tables file that
// reads, with every device in it.
TEST_F(KvohostTest, KilledDuringDeviceCommandsEveryDeviceRemains) {
  const fs::path winamp = WinampHost(40);
  {
    Process host(Program(), {"--home", home_.string(), "--port", "0"});
    const unsigned short port = Start(host);
    ASSERT_NE(port, 0);
    HttpConnection commands(port);
    for (int i = 0; i < 30; ++i) {
      ASSERT_EQ(commands.Get(i % 2 == 0 ? "/hs/setio?dc=Q41&cmd=19&value=0" : "/hs/setio?dc=Q42&cmd=19&value=0").status,
                303);
    }
    commands.Send("/hs/setio?dc=Q41&cmd=19&value=0");
    host.Signal(SIGKILL);
    host.Wait(20s);
  }
  for (const pid_t player : ProcessesOf(winamp)) ::kill(player, SIGKILL);
  kvo::host::HostTables tables(home_ / "Data" / "hostdata.ini");
  EXPECT_GE(tables.Devices().size(), 42u);  // and those the plug-in made
  for (int i = 0; i < 40; ++i) EXPECT_NE(tables.DeviceByCode("R" + std::to_string(i + 1)), nullptr) << i;
  ASSERT_NE(tables.DeviceByCode("Q41"), nullptr);
  EXPECT_EQ(ToText(tables.DeviceByCode("Q41")->fields.at("Name")), "Party");
}

// A name in the tables file that the writer refuses (a stray CR, edited
// elsewhere) is dropped with one log line, so that later saves succeed; a
// save that fails at shutdown is logged, and kvohost still ends with 0.
TEST_F(KvohostTest, ADamagedNameInTheTablesFileDoesNotStopTheSaves) {
  WinampHost();
  const fs::path tables = home_ / "Data" / "hostdata.ini";
  WriteFile(tables, ReadFile(tables) +
                        "[Device 1003]\nf.Name=s:Den\nf.hc=s:Q\nf.dc=s:43\nf.Na\rme=s:x\n"
                        "[Variables]\nkept=s:1\nsp\rlit=s:2\n");
  Process host(Program(), {"--home", home_.string(), "--port", "0"});
  const unsigned short port = Start(host);
  ASSERT_NE(port, 0);
  HttpConnection browser(port);
  ASSERT_EQ(browser.Get(kPoll).status, 200);
  std::string saved;
  Eventually(
      [&] {
        saved = ReadFile(tables);
        return saved.find('\r') == std::string::npos;
      },
      10s, 100ms);
  EXPECT_EQ(saved.find('\r'), std::string::npos);
  EXPECT_NE(saved.find("f.Name=s:Den"), std::string::npos);
  EXPECT_NE(saved.find("kept=s:1"), std::string::npos);
  std::string log = ReadFile(home_ / "Logs" / "host.log");
  EXPECT_NE(log.find("[Device 1003] f.Na me dropped: its name cannot be saved"), std::string::npos) << log;
  EXPECT_NE(log.find("[Variables] sp lit dropped: its name cannot be saved"), std::string::npos) << log;
  EXPECT_EQ(log.find("Cannot save"), std::string::npos) << log;

  // The file's place taken by a folder: no save can succeed any more.
  fs::remove(tables);
  fs::create_directory(tables);
  ASSERT_EQ(browser.Get("/hs/setio?dc=Q42&cmd=19&value=0").status, 303);
  host.Signal(SIGTERM);
  const auto code = host.Wait(30s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  log = ReadFile(home_ / "Logs" / "host.log");
  EXPECT_NE(log.find("Cannot save the device tables"), std::string::npos) << log;
}

TEST_F(KvohostTest, APortInUseIsOneLineAndAFailure) {
  const kvo::test::LoopbackListener busy(1);
  const std::string port = std::to_string(busy.Port());

  Process host(Program(), {"--home", home_.string(), "--port", port});
  const auto code = host.Wait(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  const std::string error = host.Stderr();
  EXPECT_EQ(LineCount(error), 1u) << error;
  EXPECT_NE(error.find(port), std::string::npos) << error;
}

TEST_F(KvohostTest, AMissingPluginOrAnUnusableFolderIsOneLineAndAFailure) {
  // kvohost copied where no plug-in library stands beside it.
  const fs::path lonely = temp_ / "bin";
  fs::create_directories(lonely);
  fs::copy_file(Program(), lonely / "kvohost", fs::copy_options::overwrite_existing);
  {
    Process host(lonely / "kvohost", {"--home", home_.string(), "--port", "0"});
    const auto code = host.Wait(20s);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    const std::string error = host.Stderr();
    EXPECT_EQ(LineCount(error), 1u) << error;
    EXPECT_NE(error.find("libhspi_kvoMusic.so"), std::string::npos) << error;
  }
  fs::remove_all(lonely);

  // A host folder that is a file.
  WriteFile(home_ / "file", "not a folder");
  Process host(Program(), {"--home", (home_ / "file").string(), "--port", "0"});
  const auto code = host.Wait(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_EQ(LineCount(host.Stderr()), 1u);
}

}  // namespace

// A FIFO as /etc/hosts (mounted over it in a mount namespace of the case's)
// holds up nothing: kvohost listens, answers and stops as ever. Skipped where
// no such namespace can be made.
TEST_F(KvohostTest, AFifoAsTheHostsFileHoldsNothingUp) {
  const fs::path fifo = temp_ / "hosts";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  WriteFile(home_ / "html" / "hello.txt", "hello from html");
  Process host("/usr/bin/unshare",
               {::geteuid() == 0 ? "--mount" : "--map-root-user", "--mount", "--propagation", "private", "/bin/sh",
                "-c", "mount --bind \"$1\" /etc/hosts 2> /dev/null || exit 77\nexec \"$2\" --home \"$3\" --port 0", "sh",
                fifo.string(), Program().string(), home_.string()});
  const unsigned short port = host.WaitListening(30s);
  if (port == 0 && host.Wait(5s) == 77) GTEST_SKIP() << "no mount namespace for this test";
  ASSERT_NE(port, 0) << host.FirstLine();
  EXPECT_EQ(HttpGet(port, "/hello.txt").body, "hello from html");
  EXPECT_EQ(HttpGet(port, kPoll).status, 200);
  EXPECT_EQ(host.Terminate(), 0);
}
