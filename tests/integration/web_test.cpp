// The web request framework over real HTTP on 127.0.0.1: the host's web
// server and site with the plug-in in this process (so that a frame can be
// made to wait), and the real kvohost program with its first-run site files
// and its login.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/event_loop.h"
#include "common/wait_n_dispatch.h"
#include "platform/host/local_host.h"
#include "plugin/frames.h"
#include "plugin/hspi.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/process.h"
#include "support/served_plugin.h"
#include "support/temp_folder.h"
#include "web/process_asp.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kvo::test::Eventually;
using kvo::test::HttpGet;
using kvo::test::HttpReply;
using kvo::test::ReadFile;

// ---- The host's web server and site with the plug-in, in this process.

TEST(WebOverHttp, ARequestArrivingWhileAnotherWaitsGetsTheRetryPage) {
  const kvo::test::TempFolder temp("web");
  const fs::path home = temp / "home";
  kvo::host::LocalHost::CreateHostFolder(home);
  kvo::EventLoop loop;
  kvo::host::LocalHost host(home, loop, kvo::host::LocalHost::Options{false});

  // A frame that waits in the message-letting wait, as player commands do.
  std::atomic<bool> waiting{false};
  kvo::CWaitNDispatch* current_wait = nullptr;
  std::vector<kvo::web::FrameRow> frames(kvo::plugin::Frames().begin(), kvo::plugin::Frames().end());
  for (kvo::web::FrameRow& row : frames) {
    if (row.frame != "R2B") continue;
    row.builder = [&](kvo::runtime::RuntimeState&, kvo::web::RequestContext& request) {
      kvo::CWaitNDispatch wait(loop.SentQueue());
      current_wait = &wait;
      waiting = true;
      wait.Wait(8000);
      current_wait = nullptr;
      request.gPageBuffer.Add("built after the wait for " + request.gClientAddress);
    };
  }
  kvo::plugin::hspi plugin(frames);
  const kvo::test::ServedPlugin served(host, loop, plugin);
  const unsigned short port = served.Port();

  // The Monitor answers through the whole road.
  const HttpReply monitor = HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor&ClientAction=WDTInstall");
  EXPECT_EQ(monitor.status, 200);
  EXPECT_NE(monitor.body.find("<form NAME='WDTForm' METHOD='get' TARGET='hMonitor'"), std::string::npos);

  HttpReply first;
  std::chrono::steady_clock::duration first_took{};
  std::thread first_client([&] {
    const auto start = std::chrono::steady_clock::now();
    first = HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=R2B");
    first_took = std::chrono::steady_clock::now() - start;
  });
  EXPECT_TRUE(Eventually([&] { return waiting.load(); }, 10s)) << "the first page never waited";

  const auto start = std::chrono::steady_clock::now();
  const HttpReply second = HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=R1C2A&pla=Rock%27n&ClientAction=x");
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
  const std::string next = HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=R1C2A").body;
  EXPECT_EQ(next.find("setTimeout('document.hidden.submit()',500);"), std::string::npos) << next;
  EXPECT_NE(next.find("<select class='formdropdown' name='pla'"), std::string::npos) << next;
}

// ---- The real kvohost program.

// kvohost with its log echo left on this test's stderr.
kvo::test::Process Kvohost(const std::vector<std::string>& arguments, const kvo::test::ProcessOptions& options = {}) {
  kvo::test::ProcessOptions with = options;
  with.capture_stderr = false;
  return kvo::test::Process(fs::path(KVO_BIN_DIR) / "kvohost", arguments, with);
}

TEST(KvohostWeb, FirstRunSiteFilesPagesAndTheLogin) {
  const kvo::test::TempFolder temp("web");
  const fs::path home = temp / "home";
  {
    kvo::test::Process host = Kvohost({"--home", home.string(), "--port", "0"});
    const unsigned short port = host.WaitListening();
    ASSERT_NE(port, 0);
    for (const char* file : {"Config/web_settings.ini", "Config/includes.ini", "Config/WeatherData.ini",
                             "html/includes/ssmitems.txt", "html/javascript/page_scroll.js", "html/links.htm"}) {
      EXPECT_TRUE(fs::is_regular_file(home / file)) << file;
    }

    const HttpReply hidden = HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor");
    EXPECT_EQ(hidden.status, 200);
    EXPECT_NE(hidden.body.find("<form NAME='hiddenForm' METHOD='get'>"), std::string::npos);
    EXPECT_NE(hidden.body.find("<input type='hidden' name='Frame' value='Monitor'>"), std::string::npos);
    EXPECT_EQ(HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=monitor").body, "");
    EXPECT_NE(ReadFile(home / "Logs" / "host.log").find("\tkvoMusic\tFrame monitor not recognized"), std::string::npos);

    // The site asks for security: every page needs the login.
    std::string settings = ReadFile(home / "Config" / "web_settings.ini");
    settings.replace(settings.find("usesecurity=NONE"), 16, "usesecurity=basic");
    kvo::test::WriteFile(home / "Config" / "web_settings.ini", settings);
    const HttpReply refused = HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor");
    EXPECT_EQ(refused.status, 401);
    EXPECT_NE(refused.head.find("WWW-Authenticate: Basic realm=\"kvohost\""), std::string::npos) << refused.head;
    EXPECT_EQ(HttpGet(port, "/links.htm").status, 401);
  }

  // A password is stored as a hash, never in the clear.
  const fs::path password = home / "password.txt";
  kvo::test::WriteFile(password, "s3cret\n");
  kvo::test::Process set_password =
      Kvohost({"--home", home.string(), "--set-password", "anna"}, {.stdin_file = password});
  EXPECT_EQ(set_password.Wait(20s), std::optional<int>(0));
  const std::string users = ReadFile(home / "Config" / "web_users.ini");
  EXPECT_NE(users.find("anna=$"), std::string::npos) << users;
  EXPECT_EQ(users.find("s3cret"), std::string::npos);
  // A name with a colon could never sign in (the login splits at the first
  // one): refused with a reason, nothing stored.
  // A name the login or the users file could not keep as given is refused
  // with its reason, nothing stored: one with a colon (the login splits at
  // the first one), blanks at its ends (the file would drop them), or a
  // first ";" or "#" (the file would read a comment).
  const std::pair<const char*, const char*> refused[] = {
      {"a:b", "cannot hold \":\""},
      {" lead", "cannot begin or end with a blank"},
      {"lead ", "cannot begin or end with a blank"},
      {";anna", "cannot begin with \";\""},
      {"#anna", "cannot begin with \"#\""},
  };
  for (const auto& [name, reason] : refused) {
    kvo::test::Process set = kvo::test::Process(fs::path(KVO_BIN_DIR) / "kvohost",
                                                {"--home", home.string(), "--set-password", name}, {.stdin_file = password});
    EXPECT_EQ(set.Wait(20s), std::optional<int>(2)) << name;
    EXPECT_NE(set.Stderr().find(reason), std::string::npos) << name << ": " << set.Stderr();
    EXPECT_EQ(ReadFile(home / "Config" / "web_users.ini"), users) << name;
  }

  kvo::test::Process host = Kvohost({"--home", home.string(), "--port", "0"});
  const unsigned short port = host.WaitListening();
  ASSERT_NE(port, 0);
  // "anna:s3cret" and "anna:wrong" in base64.
  EXPECT_EQ(HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor", "Authorization: Basic YW5uYTpzM2NyZXQ=\r\n").status, 200);
  EXPECT_EQ(HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor", "Authorization: Basic YW5uYTp3cm9uZw==\r\n").status, 401);
  EXPECT_EQ(HttpGet(port, "/kvoMusic/kvoMusic.asp?Frame=Monitor", "Authorization: Basic !!!\r\n").status, 401);
}

}  // namespace
