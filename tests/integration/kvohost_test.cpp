// Starts the real kvohost with the real plug-in on a temporary host folder
// and a free port, and talks to it over 127.0.0.1.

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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// kvohost as a child process with its stdout and stderr on pipes.
class HostProcess {
 public:
  HostProcess(const fs::path& program, std::vector<std::string> arguments) {
    int out[2];
    int err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    arguments.insert(arguments.begin(), program.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << program;
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }

  ~HostProcess() {
    if (!exit_code_ && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // The first line on stdout, or nothing when none comes in time.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd poll_fd{out_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (::poll(&poll_fd, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0) continue;
      char c = 0;
      if (::read(out_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
    return std::nullopt;
  }

  // Waits for the end of the program; nothing when it is still running at the deadline.
  std::optional<int> Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exit_code_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(10ms);
      }
    }
    return exit_code_;
  }

  // Everything written to stderr (after the program ended).
  std::string Stderr() {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(err_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

  void Signal(int signal) { ::kill(pid_, signal); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::optional<int> exit_code_;
};

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// One request on its own connection, the target sent exactly as given.
Reply Get(unsigned short port, const std::string& target) {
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
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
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

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

class KvohostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home_ = fs::temp_directory_path() / ("kvohost_it_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  static fs::path Program() { return fs::path(KVO_BIN_DIR) / "kvohost"; }

  // Starts kvohost on any free port; returns the port it printed.
  unsigned short Start(HostProcess& host) {
    const auto line = host.ReadLine(30s);
    EXPECT_TRUE(line.has_value()) << "no listening line";
    if (!line) return 0;
    const std::string prefix = "listening on http://127.0.0.1:";
    EXPECT_EQ(line->rfind(prefix, 0), 0u) << *line;
    return static_cast<unsigned short>(std::stoi(line->substr(prefix.size())));
  }

  fs::path home_;
};

TEST_F(KvohostTest, LoadsThePluginServesTheSiteAndShutsDownOnSigterm) {
  WriteFile(home_ / "Config" / "kvoMusic.ini", "[Corvane]\ndebugMode=1\n");
  WriteFile(home_ / "html" / "hello.txt", "hello from html");
  HostProcess host(Program(), {"--home", home_.string(), "--port", "0"});
  const unsigned short port = Start(host);
  ASSERT_NE(port, 0);

  const std::string log_path = (home_ / "Logs" / "host.log").string();
  EXPECT_NE(ReadAll(log_path).find("\tkvoMusic\tVersion 1.11.58 Registered with Homeseer\n"), std::string::npos)
      << ReadAll(log_path);
  EXPECT_NE(ReadAll(home_ / "Config" / "settings.ini").find("[Plugins]\nkvoMusic=1\n"), std::string::npos);
  // The first run installs the default files, and the start-up seeds the library from them.
  EXPECT_NE(ReadAll(home_ / "Data" / "kvoMusic" / "Genre.txt").find("\"Blues\""), std::string::npos);
  EXPECT_TRUE(fs::exists(home_ / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt"));
  for (const char* folder : {"Config", "Data/kvoMusic", "Scripts/kvoMusic", "html", "Logs", "bin/kvoMusic"}) {
    EXPECT_TRUE(fs::is_directory(home_ / folder)) << folder;
  }

  // The four menu entries, in order, each a link that selects it.
  const Reply menu = Get(port, "/hs/menu");
  EXPECT_EQ(menu.status, 200);
  std::size_t at = 0;
  for (const char* entry : {"Setup and Tools", "Now Playing", "Playlist Picker", "Help"}) {
    const std::string link = ">" + std::string(entry) + "</a>";
    const std::size_t found = menu.body.find(link, at);
    EXPECT_NE(found, std::string::npos) << entry << "\n" << menu.body;
    if (found != std::string::npos) at = found;
  }
  EXPECT_NE(menu.body.find("/hs/menu/select?text=Now%20Playing"), std::string::npos);

  // The plug-in's page, the device list, host routes and static files.
  EXPECT_EQ(Get(port, "/kvoMusic/kvoMusic.asp").status, 200);
  const Reply devices = Get(port, "/hs/devices.json");
  EXPECT_EQ(devices.status, 200);
  EXPECT_NE(devices.head.find("application/json"), std::string::npos);
  EXPECT_EQ(devices.body.rfind("[", 0), 0u);
  EXPECT_EQ(Get(port, "/hs/devices").status, 200);
  EXPECT_EQ(Get(port, "/hs/setio?dc=Q3&cmd=19&value=2").status, 303);
  EXPECT_EQ(Get(port, "/hs/setio?dc=Q3&cmd=19&value=99999").status, 400);
  EXPECT_EQ(Get(port, "/hs/button?text=Nobody%20play").status, 303);
  EXPECT_EQ(Get(port, "/hs/writelog?source=Track_File_Cmd&message=next").status, 200);
  EXPECT_NE(ReadAll(log_path).find("\tTrack_File_Cmd\tnext\n"), std::string::npos);
  EXPECT_EQ(Get(port, "/hello.txt").body, "hello from html");
  for (const char* escape : {"/../Config/settings.ini", "/%2e%2e/Config/settings.ini", "/..%2fConfig/settings.ini",
                             "/a/../../Config/settings.ini"}) {
    const Reply refused = Get(port, escape);
    EXPECT_EQ(refused.status, 404) << escape;
    EXPECT_EQ(refused.body.find("kvoMusic=1"), std::string::npos) << escape;
  }

  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(20s), std::optional<int>(0));
  EXPECT_NE(ReadAll(log_path).find("\tkvoMusic Debug\tShutdown IO Unloading Remote Servers\n"), std::string::npos)
      << ReadAll(log_path);
}

TEST_F(KvohostTest, APortInUseIsOneLineAndAFailure) {
  const int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  HostProcess host(Program(), {"--home", home_.string(), "--port", port});
  const auto code = host.Wait(20s);
  ::close(busy);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  const std::string error = host.Stderr();
  EXPECT_EQ(LineCount(error), 1u) << error;
  EXPECT_NE(error.find(port), std::string::npos) << error;
}

TEST_F(KvohostTest, AMissingPluginOrAnUnusableFolderIsOneLineAndAFailure) {
  // kvohost copied where no plug-in library stands beside it.
  const fs::path lonely = home_.string() + "_bin";
  fs::create_directories(lonely);
  fs::copy_file(Program(), lonely / "kvohost", fs::copy_options::overwrite_existing);
  {
    HostProcess host(lonely / "kvohost", {"--home", home_.string(), "--port", "0"});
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
  HostProcess host(Program(), {"--home", (home_ / "file").string(), "--port", "0"});
  const auto code = host.Wait(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  EXPECT_EQ(LineCount(host.Stderr()), 1u);
}

}  // namespace
