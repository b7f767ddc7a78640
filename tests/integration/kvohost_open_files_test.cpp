// The real kvohost under a low limit of open files, storming readers of a
// large file holding its connections from several addresses of 127/8.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/http_get.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

  // Readers that ask for the file and read nothing of it: each connection
  // (and the file, once its answer starts) stays open.
  std::vector<std::unique_ptr<kvo::test::SlowReader>> readers;
  for (int i = 0; i < 50; ++i) {
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
      readers.push_back(std::make_unique<kvo::test::SlowReader>(port, "/track.mp3", address));
    }
  }
  kvo::test::HttpConnection other(port);
  other.Send("/hs/devices.json");
  ASSERT_FALSE(other.Silent(5000)) << "another computer locked out";
  EXPECT_EQ(other.Receive().status, 200);

  int served = 0;
  for (auto& reader : readers) {
    const std::string start = reader->Peek(100ms);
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
