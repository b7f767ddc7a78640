// The real kvohost with the real plug-in on a temporary host folder: what it
// does with its own files (the host log, the settings, the device tables,
// the folder itself) when they are damaged, full or in use.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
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
using kvo::test::HttpReply;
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
  ASSERT_TRUE(kvo::test::Eventually([&] { return ReadFile(Log()).find("\tBefore\t") != std::string::npos; }, 5s));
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

// A host folder whose disk is full, at a restart and new: kvohost starts and
// serves; the records it could not write (the web server's address, the
// plug-in's name) are logged, not fatal.
TEST_F(KvohostFilesTest, StartsAndServesOnAFullDisk) {
  {
    Process first(Program(), Arguments(), {.capture_stderr = false});
    ASSERT_NE(first.WaitListening(), 0);
    ASSERT_EQ(first.Terminate(), std::optional<int>(0));
  }
  for (const bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "a restart" : "a new host folder");
    if (!restart) fs::remove_all(home_);
    std::optional<Process> host;
    {
      // Inherited by kvohost: no file of its may grow past a few bytes.
      kvo::test::WithFileSizeLimit full(16);
      host.emplace(Program(), Arguments());
    }
    const unsigned short port = host->WaitListening();
    ASSERT_NE(port, 0) << host->Stderr();
    EXPECT_EQ(HttpGet(port, "/hs/devices.json").status, 200);
    EXPECT_EQ(HttpGet(port, "/kvoMusic/kvoMusic.asp").status, 200);
    EXPECT_EQ(host->Terminate(), std::optional<int>(0));
    const std::string said = host->Stderr();
    EXPECT_EQ(LinesWith(said, "Cannot record the web server's address: cannot write ").size(), 1u) << said;
    EXPECT_EQ(LinesWith(said, "Cannot record the plug-in kvoMusic in settings.ini").size(), restart ? 0u : 1u)
        << said;
  }
}

// Files the host would wait on for ever or read without end (a FIFO, a
// link to /dev/zero, a file far past what such a file holds) are refused at
// start with one line that names them and a failure; they stay as they were.
TEST_F(KvohostFilesTest, ASettingsOrTablesFileItCannotReadWholeIsRefusedAtStart) {
  const auto fifo = [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); };
  const auto zeros = [](const fs::path& file) { fs::create_symlink("/dev/zero", file); };
  const auto sparse = [](std::uintmax_t bytes) {
    return [bytes](const fs::path& file) {
      WriteFile(file, "[Settings]\n");
      fs::resize_file(file, bytes);
    };
  };
  const struct {
    const char* file;
    std::function<void(const fs::path&)> make;
    const char* said;
  } cases[] = {
      {"Config/kvoMusic.ini", fifo, "is a FIFO, not a regular file"},
      {"Config/kvoMusic.ini", zeros, "is a device, not a regular file"},
      {"Config/settings.ini", sparse(std::uintmax_t{2} << 20), "holds more than 1 MiB"},
      {"Data/hostdata.ini", fifo, "is a FIFO, not a regular file"},
      {"Data/hostdata.ini", zeros, "is a device, not a regular file"},
      {"Data/hostdata.ini", sparse(std::uintmax_t{50} << 20), "holds more than 32 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.said);
    fs::remove_all(home_);
    fs::create_directories((home_ / c.file).parent_path());
    c.make(home_ / c.file);
    const auto before = fs::symlink_status(home_ / c.file).type();
    Process host(Program(), Arguments());
    const std::optional<int> code = host.Wait(20s);
    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, 1);
    const std::vector<std::string> said = SplitLines(host.Stderr());
    ASSERT_EQ(said.size(), 1u) << host.Stderr();
    EXPECT_NE(said[0].find((home_ / c.file).string() + " " + c.said), std::string::npos) << said[0];
    EXPECT_EQ(fs::symlink_status(home_ / c.file).type(), before);
  }
}

// A tables file with text but no section of the tables (UTF-16, random
// bytes) is moved aside with one log line, and never saved over.
TEST_F(KvohostFilesTest, ATablesFileItCannotReadIsMovedAsideNotSavedOver) {
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("[Device 1001]\r\nf.Name=s:Lamp\r\nf.hc=s:R\r\nf.dc=s:1\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  std::string random(1 << 20, '\0');
  std::mt19937 generator(46);
  for (char& byte : random) byte = static_cast<char>(generator());
  for (const std::string& content : {utf16, random}) {
    fs::remove_all(home_);
    const fs::path tables = home_ / "Data" / "hostdata.ini";
    WriteFile(tables, content);
    for (int start = 0; start < 2; ++start) {
      Process host(Program(), Arguments(), {.capture_stderr = false});
      ASSERT_NE(host.WaitListening(), 0);
      host.Signal(SIGTERM);
      ASSERT_EQ(host.Wait(30s), std::optional<int>(0));
    }
    // Moved once, by the first start; the second found the tables begun afresh.
    const fs::path aside = tables.string() + ".unreadable";
    EXPECT_EQ(ReadFile(aside), content);
    EXPECT_FALSE(fs::exists(tables.string() + ".unreadable.2"));
    const std::string log = ReadFile(Log());
    EXPECT_EQ(LinesWith(log, "holds no section of the device tables").size(), 1u) << log;
    EXPECT_EQ(LinesWith(log, "moved aside to " + aside.string() + ";").size(), 1u) << log;
  }
}

// The settings file replaced, while kvohost runs, by a FIFO or a link to
// /dev/zero: a setup save is answered at once, says on the page that nothing
// was saved, and SIGTERM still ends kvohost.
TEST_F(KvohostFilesTest, ASetupSaveIntoAFifoOrADeviceIsAnsweredAndSigtermHonoured) {
  const fs::path settings = home_ / "Config" / "kvoMusic.ini";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0644), 0); }},
      {"a device", [&] { fs::create_symlink("/dev/zero", settings); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_);
    Process host(Program(), Arguments(), {.capture_stderr = false});
    const unsigned short port = host.WaitListening();
    ASSERT_NE(port, 0);
    HttpConnection browser(port);
    const HttpReply window = browser.Get("/kvoMusic/setup");
    ASSERT_EQ(window.status, 200);
    const std::string mark = "name=\"token\" value=\"";
    const std::size_t at = window.body.find(mark);
    ASSERT_NE(at, std::string::npos);
    const std::string token = window.body.substr(at + mark.size(), 32);

    fs::remove(settings);
    c.make();
    browser.Send("/kvoMusic/setup", "token=" + token + "&aNum=42&event=aUpdate_Click");
    const HttpReply saved = browser.Receive();
    EXPECT_EQ(saved.status, 200);
    EXPECT_NE(saved.body.find("No setting was saved: none could be written to kvoMusic.ini ("), std::string::npos);
    EXPECT_NE(saved.body.find(std::string(c.what) + ", not a regular file"), std::string::npos);
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(20s), std::optional<int>(0));
  }
}

// A second kvohost on a folder in use is refused with one line naming the
// first, which goes on serving; a killed host's lock file blocks nobody.
TEST_F(KvohostFilesTest, OneHostPerHostFolder) {
  Process first(Program(), Arguments(), {.capture_stderr = false});
  const unsigned short port = first.WaitListening();
  ASSERT_NE(port, 0);
  {
    Process second(Program(), Arguments());
    EXPECT_EQ(second.Wait(20s), std::optional<int>(1));
    const std::vector<std::string> said = SplitLines(second.Stderr());
    ASSERT_EQ(said.size(), 1u) << second.Stderr();
    EXPECT_NE(said[0].find("the host folder " + home_.string() + " is in use by another kvohost (process " +
                           std::to_string(first.Pid()) + ")"),
              std::string::npos)
        << said[0];
  }
  EXPECT_EQ(HttpGet(port, "/hs/devices.json").status, 200);
  first.Signal(SIGKILL);
  ASSERT_TRUE(first.Wait(20s).has_value());
  ASSERT_TRUE(fs::exists(home_ / "Data" / "kvohost.lock"));
  Process next(Program(), Arguments(), {.capture_stderr = false});
  EXPECT_NE(next.WaitListening(), 0);
}

}  // namespace
