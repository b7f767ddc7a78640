// The real kvohost under a low limit of open files, storming readers of a
// large file holding its connections from several addresses of 127/8.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/http_get.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A reader that asks for a file and reads nothing of it: its connection
// (and the file, once the answer starts) stays open.
class StalledReader {
 public:
  StalledReader(unsigned short port, const char* from, const std::string& target) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
      return;
    }
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
  }
  ~StalledReader() { ::close(fd_); }
  StalledReader(const StalledReader&) = delete;
  StalledReader& operator=(const StalledReader&) = delete;

  // The first bytes of the answer, once some are here (at most `wait`);
  // empty when none came or the server closed without an answer.
  std::string Start(std::chrono::milliseconds wait) {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(wait.count())) != 1) return {};
    char bytes[16];
    const ssize_t got = ::recv(fd_, bytes, sizeof bytes, MSG_PEEK);
    return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
  }

 private:
  int fd_ = -1;
};

// At the stock limit of open files, readers that hold their connections
// and their file from four addresses leave room for others: kvohost keeps
// as many connections as the limit holds with a file each, so no reader it
// takes gets anything but the file, and another computer is answered.
TEST(KvohostOpenFilesTest, StalledReadersFromFourAddressesLeaveRoomWithinTheLimit) {
  const kvo::test::TempFolder temp("kvohost-files");
  const fs::path home = temp / "home";
  kvo::test::WriteFile(home / "html" / "track.mp3", std::string(4 * 1024 * 1024, 'm'));
  const fs::path kvohost = fs::path(KVO_BIN_DIR) / "kvohost";
  kvo::test::Process host("/bin/sh", {"-c", "ulimit -n 200 && exec \"$0\" \"$@\"", kvohost.string(), "--home",
                                      home.string(), "--port", "0"});
  const unsigned short port = host.WaitListening(30s);
  ASSERT_NE(port, 0) << host.FirstLine();

  std::vector<std::unique_ptr<StalledReader>> readers;
  for (int i = 0; i < 50; ++i) {
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
      readers.push_back(std::make_unique<StalledReader>(port, address, "/track.mp3"));
    }
  }
  kvo::test::HttpConnection other(port);
  other.Send("/hs/devices.json");
  ASSERT_FALSE(other.Silent(5000)) << "another computer locked out";
  EXPECT_EQ(other.Receive().status, 200);

  int served = 0;
  for (auto& reader : readers) {
    const std::string start = reader->Start(100ms);
    if (start.empty()) continue;  // refused, or still waiting
    EXPECT_EQ(start.substr(0, 12), "HTTP/1.1 200") << start;
    ++served;
  }
  EXPECT_GE(served, 20);
  const std::string log = kvo::test::ReadFile(home / "Logs" / "host.log");
  EXPECT_NE(log.find("connections at most, not 512: the limit of open files holds no more with a file each"),
            std::string::npos)
      << log;
}

}  // namespace
