// The web request framework over real HTTP on 127.0.0.1: the host's web
// server and site with the plug-in in this process (so that a frame can be
// made to wait), and the real kvohost program with its first-run site files
// and its login.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/event_loop.h"
#include "common/wait_n_dispatch.h"
#include "platform/host/local_host.h"
#include "platform/host/server/host_site.h"
#include "platform/host/server/http_server.h"
#include "runtime/hspi.h"
#include "web/process_asp.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

Reply Get(unsigned short port, const std::string& target, const std::string& extra_headers = "") {
  Reply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval timeout{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return reply;
  }
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers + "\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string data;
  char buffer[8192];
  ssize_t got = 0;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) data.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  const std::size_t split = data.find("\r\n\r\n");
  reply.head = data.substr(0, split);
  reply.body = split == std::string::npos ? std::string() : data.substr(split + 4);
  if (data.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::stoi(data.substr(9, 3));
  return reply;
}

fs::path TempHome(const std::string& name) {
  const auto home = fs::temp_directory_path() / ("kvo_web_it_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(home);
  return home;
}

// ---- The host's web server and site with the plug-in, in this process.

TEST(WebOverHttp, ARequestArrivingWhileAnotherWaitsGetsTheRetryPage) {
  const fs::path home = TempHome("inprocess");
  kvo::host::LocalHost::CreateHostFolder(home);
  kvo::EventLoop loop;
  kvo::host::LocalHost host(home, loop, kvo::host::LocalHost::Options{false});
  kvo::runtime::hspi plugin;
  kvo::web::InstallWebFramework(plugin.State());
  kvo::host::HostSite site(host, &plugin);

  // A frame that waits in the message-letting wait, as player commands do.
  std::atomic<bool> waiting{false};
  kvo::CWaitNDispatch* current_wait = nullptr;
  plugin.State().frame_builders["CorvaneR2B"] = [&](kvo::runtime::RuntimeState& state) {
    kvo::CWaitNDispatch wait(loop.SentQueue());
    current_wait = &wait;
    waiting = true;
    wait.Wait(8000);
    current_wait = nullptr;
    state.gPageBuffer.Add("built after the wait for " + state.gClientAddress);
  };

  kvo::host::HttpServer server("127.0.0.1", 0, [&](const kvo::host::HttpRequest& request) {
    kvo::host::HttpAnswer answer;
    loop.Send([&] { answer = site.Handle(request); });
    return answer;
  });
  loop.Post([&] {
    plugin.RegisterCallback(host);
    plugin.InitIO(0);
    server.Start();
  });
  std::thread host_thread([&] { loop.Run(); });
  while (server.Port() == 0) std::this_thread::sleep_for(10ms);
  const unsigned short port = server.Port();

  // The Monitor answers through the whole road.
  const Reply monitor = Get(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor&ClientAction=WDTInstall");
  EXPECT_EQ(monitor.status, 200);
  EXPECT_NE(monitor.body.find("<form NAME='WDTForm' METHOD='get' TARGET='hMonitor'"), std::string::npos);

  Reply first;
  std::chrono::steady_clock::duration first_took{};
  std::thread first_client([&] {
    const auto start = std::chrono::steady_clock::now();
    first = Get(port, "/kvoMusic/kvoMusic.asp?Frame=R2B");
    first_took = std::chrono::steady_clock::now() - start;
  });
  while (!waiting) std::this_thread::sleep_for(10ms);

  const auto start = std::chrono::steady_clock::now();
  const Reply second = Get(port, "/kvoMusic/kvoMusic.asp?Frame=R1C2A&pla=Rock%27n&ClientAction=x");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(second.status, 200);
  EXPECT_NE(second.body.find("setTimeout('document.hidden.submit()',500);"), std::string::npos) << second.body;
  EXPECT_NE(second.body.find("<input type='hidden' name='Frame' value='R1C2A'>"), std::string::npos);
  EXPECT_NE(second.body.find("<input type='hidden' name='pla' value='Rock&#39;n'>"), std::string::npos);

  loop.Send([&] {
    if (current_wait != nullptr) current_wait->Cancel();
  });
  first_client.join();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "built after the wait for 127.0.0.1");
  EXPECT_LT(first_took, 7s);

  // Once the first is done the next request is served normally.
  EXPECT_EQ(Get(port, "/kvoMusic/kvoMusic.asp?Frame=R1C2A").body, "");

  loop.Send([&] { plugin.ShutdownIO(); });
  loop.Stop();
  host_thread.join();
  server.Stop();
  fs::remove_all(home);
}

// ---- The real kvohost program.

class Program {
 public:
  Program(std::vector<std::string> arguments, const std::optional<fs::path>& stdin_file = std::nullopt) {
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (stdin_file) posix_spawn_file_actions_addopen(&actions, 0, stdin_file->c_str(), O_RDONLY, 0);
    const fs::path program = fs::path(KVO_BIN_DIR) / "kvohost";
    arguments.insert(arguments.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~Program() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // The port of the "listening on" line, 0 when none comes.
  unsigned short Port() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd poll_fd{out_, POLLIN, 0};
      if (::poll(&poll_fd, 1, 100) <= 0) continue;
      char c = 0;
      if (::read(out_, &c, 1) != 1) return 0;
      if (c == '\n') break;
      line += c;
    }
    const std::string prefix = "listening on http://127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) return 0;
    return static_cast<unsigned short>(std::stoi(line.substr(prefix.size())));
  }

  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
};

TEST(KvohostWeb, FirstRunSiteFilesPagesAndTheLogin) {
  const fs::path home = TempHome("kvohost");
  {
    Program host({"--home", home.string(), "--port", "0"});
    const unsigned short port = host.Port();
    ASSERT_NE(port, 0);
    for (const char* file : {"Config/web_settings.ini", "Config/includes.ini", "Config/WeatherData.ini",
                             "html/includes/ssmitems.txt", "html/javascript/page_scroll.js", "html/links.htm"}) {
      EXPECT_TRUE(fs::is_regular_file(home / file)) << file;
    }

    const Reply hidden = Get(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor");
    EXPECT_EQ(hidden.status, 200);
    EXPECT_NE(hidden.body.find("<form NAME='hiddenForm' METHOD='get'>"), std::string::npos);
    EXPECT_NE(hidden.body.find("<input type='hidden' name='Frame' value='Monitor'>"), std::string::npos);
    EXPECT_EQ(Get(port, "/kvoMusic/kvoMusic.asp?Frame=monitor").body, "");
    EXPECT_NE(ReadAll(home / "Logs" / "host.log").find("\tkvoMusic\tFrame monitor not recognized"), std::string::npos);

    // The site asks for security: every page needs the login.
    std::string settings = ReadAll(home / "Config" / "web_settings.ini");
    settings.replace(settings.find("usesecurity=NONE"), 16, "usesecurity=basic");
    std::ofstream(home / "Config" / "web_settings.ini") << settings;
    const Reply refused = Get(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor");
    EXPECT_EQ(refused.status, 401);
    EXPECT_NE(refused.head.find("WWW-Authenticate: Basic realm=\"kvohost\""), std::string::npos) << refused.head;
    EXPECT_EQ(Get(port, "/links.htm").status, 401);
  }

  // A password is stored as a hash, never in the clear.
  const fs::path password = home / "password.txt";
  std::ofstream(password) << "s3cret\n";
  Program set_password({"--home", home.string(), "--set-password", "anna"}, password);
  EXPECT_EQ(set_password.Wait(), 0);
  const std::string users = ReadAll(home / "Config" / "web_users.ini");
  EXPECT_NE(users.find("anna=$"), std::string::npos) << users;
  EXPECT_EQ(users.find("s3cret"), std::string::npos);

  Program host({"--home", home.string(), "--port", "0"});
  const unsigned short port = host.Port();
  ASSERT_NE(port, 0);
  // "anna:s3cret" and "anna:wrong" in base64.
  EXPECT_EQ(Get(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor", "Authorization: Basic YW5uYTpzM2NyZXQ=\r\n").status, 200);
  EXPECT_EQ(Get(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor", "Authorization: Basic YW5uYTp3cm9uZw==\r\n").status, 401);
  EXPECT_EQ(Get(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor", "Authorization: Basic !!!\r\n").status, 401);
  fs::remove_all(home);
}

}  // namespace
