// The real kvohost with the real plug-in on a temporary host folder: what it
// does with its own files (the host log, the settings, the device tables,
// the folder itself) when they are damaged, full or in use.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kvo::test::HttpConnection;
using kvo::test::HttpGet;
using kvo::test::Process;
using kvo::test::ReadFile;
using kvo::test::SplitLines;
using kvo::test::WriteFile;

class KvohostFilesTest : public ::testing::Test {
 protected:
  static fs::path Program() { return fs::path(KVO_BIN_DIR) / "kvohost"; }

  // kvohost on the test's host folder and any free port.
  std::vector<std::string> Arguments(std::vector<std::string> more = {}) const {
    std::vector<std::string> arguments{"--home", home_.string(), "--port", "0"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  fs::path Log() const { return home_ / "Logs" / "host.log"; }

  kvo::test::TempFolder temp_{"kvohost_files"};
  fs::path home_ = temp_ / "home";
};

// Every line of a host log is one whole entry: date, time, source, message.
void ExpectWholeLines(const std::string& log) {
  static const std::regex kEntry("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\t[^\t]*\t[^\t]*");
  ASSERT_TRUE(log.empty() || log.back() == '\n') << log.substr(log.size() > 200 ? log.size() - 200 : 0);
  for (const std::string& line : SplitLines(log)) EXPECT_TRUE(std::regex_match(line, kEntry)) << line;
}

std::vector<std::string> LinesWith(const std::string& log, const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : SplitLines(log)) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

// A storm of log lines and of refused setup requests with 6 KB Host headers
// from two addresses: the log stays within its bound (the older lines move
// to host.log.1), the Host header is quoted short, and each address's
// refusals take one whole line and one line that counts the rest.
TEST_F(KvohostFilesTest, TheLogIsBoundedAndRepeatedRefusalsAreCounted) {
  constexpr std::uintmax_t kBound = 64 * 1024;
  // Its echo of the log on stderr is not read meanwhile: not captured.
  Process host(Program(), Arguments({"--log-max-bytes", std::to_string(kBound)}), {.capture_stderr = false});
  const unsigned short port = host.WaitListening();
  ASSERT_NE(port, 0);
  HttpConnection writer(port);
  const std::string message(1000, 'm');
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(writer.Get("/hs/writelog?source=Storm&message=" + message).status, 200);
  }
  const std::string request = "GET /kvoMusic/setup HTTP/1.1\r\nHost: " + std::string(6000, 'h') + "\r\n\r\n";
  for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
    HttpConnection refused(port, from);
    for (int i = 0; i < 150; ++i) {
      refused.SendRaw(request);
      ASSERT_EQ(refused.Receive().status, 403) << from << " " << i;
    }
  }
  host.Signal(SIGTERM);
  ASSERT_EQ(host.Wait(30s), std::optional<int>(0));

  const fs::path previous = Log().string() + ".1";
  ASSERT_TRUE(fs::exists(previous));
  EXPECT_LE(fs::file_size(Log()), kBound);
  EXPECT_LE(fs::file_size(previous), kBound);
  const std::string log = ReadFile(previous) + ReadFile(Log());
  ExpectWholeLines(log);
  EXPECT_GE(LinesWith(log, "\tStorm\t" + message).size(), 60u);
  for (const std::string from : {"127.0.0.1", "127.0.0.2"}) {
    const std::vector<std::string> lines = LinesWith(log, "Setup page refused to " + from + ":");
    ASSERT_EQ(lines.size(), 1u) << from;
    EXPECT_LT(lines[0].size(), 600u);
    EXPECT_NE(lines[0].find("hhhh [5800 more bytes]\" does not name this computer"), std::string::npos) << lines[0];
    EXPECT_EQ(LinesWith(log, "Setup page refused 149 more requests from " + from + " in the last 60 s").size(), 1u)
        << from;
  }
}

// A disk that fills while kvohost logs: a line that does not fit is not
// written at all, and the next one, once there is room, stands whole.
TEST_F(KvohostFilesTest, AFullDiskNeverTearsALogLine) {
  kvo::test::IgnoreFileSizeSignal();  // kvohost inherits it: the write fails, as on a full disk
  Process host(Program(), Arguments());
  const unsigned short port = host.WaitListening();
  ASSERT_NE(port, 0) << host.Stderr();
  HttpConnection writer(port);
  ASSERT_EQ(writer.Get("/hs/writelog?source=Before&message=quiet").status, 200);
  std::this_thread::sleep_for(500ms);
  kvo::test::SetFileSizeLimit(host.Pid(), fs::file_size(Log()) + 100);
  ASSERT_EQ(writer.Get("/hs/writelog?source=Full&message=" + std::string(500, 'f')).status, 200);
  kvo::test::SetFileSizeLimit(host.Pid(), 0);
  ASSERT_EQ(writer.Get("/hs/writelog?source=After&message=room%20again").status, 200);
  const std::string log = ReadFile(Log());
  ExpectWholeLines(log);
  EXPECT_EQ(log.find("\tFull\t"), std::string::npos);
  EXPECT_EQ(LinesWith(log, "\tAfter\troom again").size(), 1u) << log;
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(30s), std::optional<int>(0));
}

}  // namespace
