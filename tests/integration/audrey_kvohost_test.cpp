// kvohost loading the sibling plug-in stand-in with --plugin beside kvoMusic:
// Audrey slots named from its settings file, host buttons and device
// commands reaching its appliances; a library that will not load is one line
// on stderr and a failure.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/eventually.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kvo::test::HttpGet;
using kvo::test::Process;
using kvo::test::ReadFile;
using kvo::test::WriteFile;

fs::path Program() { return fs::path(KVO_BIN_DIR) / "kvohost"; }
fs::path Standin() { return fs::path(KVO_BIN_DIR) / "libhspi_kvoAudrey.so"; }

// Waits until the host log holds `text`.
bool LogHolds(const fs::path& log, const std::string& text) {
  return kvo::test::Eventually([&] { return ReadFile(log).find(text) != std::string::npos; }, 5s, 50ms);
}

TEST(AudreyKvohostTest, TheStandinIsLoadedListedAndDriven) {
  kvo::test::TempFolder temp("audrey-kvohost");
  const fs::path home = temp.Path() / "home";
  WriteFile(temp.Path() / "m3u" / "Jazz.m3u", "#EXTM3U\n/music/SOS.mp3\n");
  WriteFile(home / "Config" / "kvoMusic.ini", "[Corvane]\nPlayerCountAudrey=2\nAudrey=1\nAudrey2=1\nPlayListPath2=" +
                                                  (temp.Path() / "m3u").string() + "\n");
  WriteFile(home / "Config" / "kvoAudreyUtilities.ini", "[Audrey Names]\n1=Kitchen,M1\n2=Den,M11\n");
  Process host(Program(), {"--home", home.string(), "--port", "0", "--plugin", Standin().string()});
  const unsigned short port = host.WaitListening(30s);
  ASSERT_NE(port, 0) << host.Stderr();

  EXPECT_NE(ReadFile(home / "Config" / "settings.ini").find("kvoMusic=1\nkvoAudrey=1\n"), std::string::npos);
  // Buttons find their player by the name the settings file gave it.
  const fs::path log = home / "Logs" / "host.log";
  EXPECT_EQ(HttpGet(port, "/hs/button?text=Den%20Audrey%20Play").status, 303);
  EXPECT_TRUE(LogHolds(log, "\tkvoAudrey\tDen Audrey: stopped, playlist empty\n")) << ReadFile(log);
  EXPECT_EQ(HttpGet(port, "/hs/button?text=Jazz%40Kitchen%20Audrey").status, 303);
  EXPECT_TRUE(LogHolds(log, "\tkvoAudrey\tKitchen Audrey: stopped, track 1 of 1 (/music/SOS.mp3) after loading Jazz.m3u\n"))
      << ReadFile(log);
  EXPECT_EQ(host.Terminate(), 0);
}

TEST(AudreyKvohostTest, APluginThatWillNotLoadIsOneLineAndAFailure) {
  kvo::test::TempFolder temp("audrey-kvohost");
  WriteFile(temp.Path() / "not-a-library.so", "text");
  Process host(Program(), {"--home", (temp.Path() / "home").string(), "--port", "0", "--plugin",
                           (temp.Path() / "not-a-library.so").string()});
  const auto code = host.Wait(20s);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0);
  const std::string error = host.Stderr();
  EXPECT_EQ(kvo::test::SplitLines(error).size(), 1u) << error;
  EXPECT_NE(error.find("not-a-library.so"), std::string::npos) << error;
}

}  // namespace
