// The site's trust rule on every route, through the real site (with a
// plug-in whose page answers "page").

#include <unistd.h>

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "kvohost/http/http_message.h"
#include "kvohost/site/computer_names.h"
#include "kvohost/site/host_site.h"
#include "kvohost/site/static_files.h"
#include "page_plugin.h"
#include "support/answer_header.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/host_fixture.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo::host {
namespace {

// What Chromium sends as its User-Agent.
constexpr const char* kBrowser =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

class SiteTrustTest : public test::HostFixture {
 protected:
  void SetUp() override { test::WriteFile(home_ / "html" / "hello.txt", "hello"); }

  test::PagePlugin plugin_;

  struct Headers {
    std::string host = "127.0.0.1:8080";
    const char* origin = nullptr;
    const char* referer = nullptr;
    const char* fetch_site = nullptr;
    const char* user = "";
    const char* user_agent = nullptr;
    std::vector<std::pair<std::string, std::string>> more = {};
  };

  HttpAnswer Answer(const std::string& target, const Headers& headers, const std::string& from = "127.0.0.1") {
    HttpRequest request;
    request.method = "GET";
    request.target = target;
    DecodeTarget(request);
    request.remote_address = from;
    request.local_address = "192.168.1.5";
    request.local_port = 8080;
    if (!headers.host.empty()) request.headers["Host"] = headers.host;
    if (headers.origin) request.headers["Origin"] = headers.origin;
    if (headers.referer) request.headers["Referer"] = headers.referer;
    if (headers.fetch_site) request.headers["Sec-Fetch-Site"] = headers.fetch_site;
    if (headers.user_agent) request.headers["User-Agent"] = headers.user_agent;
    for (const auto& [name, value] : headers.more) request.headers[name] = value;
    request.auth_user = headers.user;
    request.login_checked = true;
    HostSite site(Host(), &plugin_);
    if (site.ServesWithoutHost(request)) return ServeFile(home_ / "html", request);
    return site.Handle(request);
  }

  int Refusals() const {
    const auto messages = Messages("Host");
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const std::string& message) {
      return message.starts_with("Web request refused for ");
    }));
  }

  static std::string ComputerName() {
    char name[256] = {};
    EXPECT_EQ(::gethostname(name, sizeof name - 1), 0);
    return name;
  }
};

// With the login off, the site answers only under this computer's names;
// with it on, under any. A request that changes something is refused when
// the browser marks it as made by another site's page, login or not; a
// program that is no browser marks nothing. A refusal is a log line (one a
// minute for each address: the rows come from addresses of their own).
TEST_F(SiteTrustTest, AnswersThisComputersNamesAndNoOtherSitesChanges) {
  const std::string own_name = ComputerName();
  const std::string short_name = own_name.substr(0, own_name.find('.'));
  const std::string log = "/hs/writelog?source=Test&message=m";
  const std::string volume = "/kvoMusic/kvoMusic.asp?Frame=R2B&ClientAction=volm";
  const struct {
    std::string target;
    Headers headers;
    int status;
  } cases[] = {
      // Whose Host names this computer, from no browser: everything.
      {"/hs/devices.json", {}, 200},
      {"/hello.txt", {}, 200},
      {log, {}, 200},
      {volume, {}, 200},
      {log, {.host = "LocalHost:8080"}, 200},
      {log, {.host = "[::1]:8080"}, 200},
      {log, {.host = own_name + ":8080"}, 200},
      {log, {.host = short_name + ".local:8080"}, 200},
      {log, {.host = "192.168.1.5:8080"}, 200},  // the address it was reached on
      // A name made to point at this computer, or none, with the login off.
      {"/hs/devices.json", {.host = "evil.example:8080"}, 403},
      {"/hello.txt", {.host = "evil.example:8080"}, 403},
      {"/kvoMusic/kvoMusic.asp", {.host = "evil.example:8080"}, 403},
      {"/kvoMusic/AlbumPicker/AlbumPicker0.asp", {.host = "127.0.0.1.evil.example"}, 403},
      {log, {.host = ""}, 403},
      // Behind the login any name serves.
      {"/hs/devices.json", {.host = "evil.example:8080", .user = "admin"}, 200},
      // Changes the browser marks as another site's, login or not.
      {volume, {.fetch_site = "cross-site"}, 403},
      {volume, {.fetch_site = "same-site"}, 403},  // another port of this computer
      {volume, {.fetch_site = "cross-site", .user = "admin"}, 403},
      {log, {.origin = "http://evil.example"}, 403},
      {log, {.origin = "null"}, 403},
      {log, {.referer = "http://127.0.0.1:9090/attack.html"}, 403},
      {"/hs/button?text=Play", {.referer = "http://evil.example/"}, 403},
      {"/hs/voice?text=louder", {.fetch_site = "cross-site"}, 403},
      {"/hs/setio?dc=Q1&cmd=19&value=2", {.fetch_site = "cross-site"}, 403},
      {"/hs/menu/select?text=Setup+and+Tools", {.fetch_site = "cross-site"}, 403},
      {"/kvoMusic/kvoMusic.asp?Frame=Picker&ClientAction=save&filename=x", {.origin = "http://evil.example"}, 403},
      {"/kvoMusic/kvoMusic.asp?Frame=Monitor&ClientAction=0~a~b~c~d~e~f~g~h", {.fetch_site = "cross-site"}, 403},
      // The site's own pages, and the user's address bar.
      {volume, {.fetch_site = "same-origin"}, 200},
      {log, {.origin = "http://127.0.0.1:8080", .fetch_site = "same-origin"}, 200},
      {log, {.referer = "http://127.0.0.1:8080/hs/devices"}, 200},
      {log, {.fetch_site = "none"}, 200},
      // What only reads: another site may link to it.
      {"/kvoMusic/kvoMusic.asp", {.fetch_site = "cross-site"}, 200},
      {"/kvoMusic/kvoMusic.asp?Frame=R2A&ClientAction=", {.fetch_site = "cross-site"}, 200},
      {"/hs/devices", {.referer = "http://evil.example/"}, 200},
      // A browser's change without a sign of this site: an image or a
      // navigation of another site's page over plain http to a network
      // address, its Referer withheld.
      {log, {.host = "192.168.1.5:8080", .user_agent = kBrowser}, 403},
      {volume, {.host = "192.168.1.5:8080", .user_agent = kBrowser}, 403},
      {log, {.more = {{"Upgrade-Insecure-Requests", "1"}}}, 403},
      {log, {.host = "192.168.1.5:8080", .referer = "http://192.168.1.5:8080/hs/devices", .user_agent = kBrowser}, 200},
      {log, {.host = "192.168.1.5:8080", .origin = "http://192.168.1.5:8080", .user_agent = kBrowser}, 200},
      {log, {.host = "192.168.1.5:8080", .referer = "http://192.168.1.5:9090/", .user_agent = kBrowser}, 403},
      {log, {.host = "192.168.1.5", .referer = "http://192.168.1.5:80/hs/devices", .user_agent = kBrowser}, 200},
      // An empty Origin is none: the Referer still counts.
      {log, {.origin = "", .referer = "http://evil.example/"}, 403},
      {log, {.origin = "", .user_agent = kBrowser}, 403},
      // Programs: curl, a script's fetch.
      {log, {.host = "192.168.1.5:8080", .user_agent = "curl/7.88.1"}, 200},
      {log, {.host = "192.168.1.5:8080", .user_agent = "node", .more = {{"Sec-Fetch-Mode", "cors"}}}, 200},
  };
  int refused = 0;
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " Host " + c.headers.host + " Origin " + (c.headers.origin ? c.headers.origin : "-") +
                 " Referer " + (c.headers.referer ? c.headers.referer : "-") + " Sec-Fetch-Site " +
                 (c.headers.fetch_site ? c.headers.fetch_site : "-") + " user " + c.headers.user);
    EXPECT_EQ(Answer(c.target, c.headers, "127.0.0." + std::to_string(++row)).status, c.status);
    if (c.status == 403) ++refused;
    EXPECT_EQ(Refusals(), refused);
  }
  // A refused log line was not written: only those let through are.
  const auto written = Messages("Test");
  EXPECT_EQ(std::count(written.begin(), written.end(), "m"), 14);
}

// How long the names' watch may take to see a change (it looks once a second).
constexpr auto kLongWait = std::chrono::seconds(20);

// The names this computer is known by answer with the login off, each where
// it names this computer: its own names everywhere, a name the hosts file
// maps to a loopback address only on a loopback connection (an ad-blocking
// file maps others' names there), one it maps to an address of the computer
// only at that address; a name added to the hosts file while the site runs
// answers without a restart, and the resolver's names come in when it
// answers, without holding anything up.
TEST(SiteNamesTest, EachNameAnswersWhereItNamesThisComputer) {
  const test::TempFolder folder("names");
  const std::filesystem::path hosts_file = folder / "hosts";
  test::WriteFile(hosts_file,
                  "127.0.0.1\tlocalhost\n127.0.1.1 kvo-house.lan kvo-house # the installer's line\n"
                  "10.77.0.1  Kvo-House.Home. \n10.1.2.3 other.lan\n# 10.77.0.1 commented.lan\n::1 ip6-localhost\n"
                  "0.0.0.0 ads.tracker.example\n127.0.0.1 ad42.tracker.example\n::ffff:10.77.0.1 mapped.lan\n"
                  "no-address kvo-bad.lan\n");
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<ResolverAnswer> resolver_answer;  // guarded by mutex: none yet, the resolver is silent
  int asked = 0;                                  // guarded by mutex
  int returned = 0;                               // guarded by mutex
  ComputerNames::Sources sources{hosts_file, "kvo-house", [&](const std::string& host_name) {
                                   std::unique_lock lock(mutex);
                                   EXPECT_EQ(host_name, "kvo-house");
                                   ++asked;
                                   answered.notify_all();
                                   answered.wait(lock, [&] { return resolver_answer.has_value(); });
                                   std::optional<ResolverAnswer> answer = resolver_answer;
                                   ++returned;  // touches nothing of the test's after this
                                   return answer;
                                 }};
  auto names = std::make_shared<ComputerNames>(sources);
  names->Start();
  {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return asked == 1; });  // the resolver holds the question meanwhile
  }
  const SiteTrust trust("", names);
  const auto answers = [&](const std::string& host, const std::string& arrived_at) {
    HttpRequest request;
    request.headers["Host"] = host;
    request.local_address = arrived_at;
    return trust.Refusal(request, false).kind == SiteRefusal::Kind::kNone;
  };
  const struct {
    std::string host;
    std::string arrived_at;
    bool answers;
  } cases[] = {
      {"kvo-house:8080", "10.77.0.1", true},  // the host name, everywhere
      {"kvo-house.local:8080", "10.77.0.1", true},
      {"kvo-house.lan:8080", "127.0.0.1", true},  // mapped to loopback: on a loopback connection
      {"kvo-house.lan:8080", "10.77.0.1", false},
      {"ad42.tracker.example:8080", "127.0.0.1", true},
      {"ad42.tracker.example:8080", "10.77.0.1", false},
      {"ad42.tracker.example:8080", "::ffff:10.77.0.1", false},
      {"ip6-localhost", "::1", true},
      {"ip6-localhost", "10.77.0.1", false},
      {"KVO-HOUSE.HOME.", "10.77.0.1", true},  // mapped to an address of the computer: there
      {"kvo-house.home", "::ffff:10.77.0.1", true},
      {"kvo-house.home", "127.0.0.1", false},
      {"kvo-house.home", "10.77.0.2", false},
      {"mapped.lan", "10.77.0.1", true},
      {"other.lan", "10.77.0.1", false},
      {"ads.tracker.example", "127.0.0.1", false},
      {"commented.lan", "10.77.0.1", false},
      {"kvo-bad.lan", "10.77.0.1", false},
      {"10.77.0.1:8080", "10.77.0.1", true},  // the address reached, in any spelling
      {"10.77.0.1:8080", "::ffff:a4d:1", true},
      {"[::ffff:a4d:1]:8080", "10.77.0.1", true},
      {"[0:0:0:0:0:ffff:10.77.0.1]", "::FFFF:10.77.0.1", true},
      {"10.77.0.2:8080", "10.77.0.1", false},
      {"localhost:8080", "127.0.0.1", true},
      {"kvo-house.home.arpa:8080", "10.77.0.1", false},
      {"kvo-house.lan:80@evil.example", "127.0.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(answers(c.host, c.arrived_at), c.answers) << c.host << " at " << c.arrived_at;
  // The page that tells which names work names the computer's own, not the hosts file's.
  EXPECT_EQ(trust.OwnNames(), (std::vector<std::string>{"kvo-house", "kvo-house.local"}));

  // The resolver answers late: its names come in.
  EXPECT_FALSE(answers("kvo-house.home.arpa:8080", "10.77.0.1"));
  {
    std::lock_guard lock(mutex);
    resolver_answer = ResolverAnswer{"kvo-house.home.arpa", {"music.home.arpa."}, false};
  }
  answered.notify_all();
  EXPECT_TRUE(test::Eventually([&] { return answers("kvo-house.home.arpa:8080", "10.77.0.1"); }, kLongWait));
  EXPECT_TRUE(answers("music.home.arpa", "192.168.1.5"));
  EXPECT_EQ(trust.OwnNames(),
            (std::vector<std::string>{"kvo-house", "kvo-house.local", "kvo-house.home.arpa", "music.home.arpa"}));

  // A name added to the hosts file while the site runs: its folder's watch
  // tells the loop that waits for it (the web server's thread).
  const auto told = [&] {
    pollfd watch{names->ChangeDescriptor(), POLLIN, 0};
    if (::poll(&watch, 1, 0) == 1) names->Told();
  };
  EXPECT_FALSE(answers("radio.kvo-house.lan", "10.77.0.1"));
  std::ofstream(hosts_file, std::ios::app) << "10.77.0.1 radio.kvo-house.lan\n";
  EXPECT_TRUE(test::Eventually(
      [&] {
        told();
        return answers("radio.kvo-house.lan", "10.77.0.1");
      },
      kLongWait));
  // The host name's line may have changed with it: the resolver is asked again.
  EXPECT_TRUE(test::Eventually(
      [&] {
        std::lock_guard lock(mutex);
        return returned == 2;
      },
      kLongWait));
  EXPECT_TRUE(answers("kvo-house.home.arpa", "10.77.0.1"));
}

// A name on the host name's own loopback line (an ad-blocking hosts file
// writes others' names there) is no own name: the resolver's aliases of a
// loopback line answer only on a loopback connection, like the hosts file's
// loopback names; its canonical name and the aliases of another line are
// own names.
TEST(SiteNamesTest, TheResolversAliasesOfALoopbackLineAnswerOnlyOnLoopback) {
  const test::TempFolder folder("names");
  test::WriteFile(folder / "hosts", "127.0.0.1 localhost\n");
  const struct {
    ResolverAnswer answer;
    std::vector<std::string> own;
  } cases[] = {
      {{"kvo-house.lan", {"kvo-house", "adserver.example"}, true}, {"kvo-house", "kvo-house.local", "kvo-house.lan"}},
      {{"kvo-house.lan", {"kvo-house", "adserver.example"}, false},
       {"kvo-house", "kvo-house.local", "kvo-house.lan", "adserver.example"}},
  };
  for (const auto& c : cases) {
    ComputerNames names({folder / "hosts", "kvo-house", [&](const std::string&) { return c.answer; }});
    names.Start();
    ASSERT_TRUE(test::Eventually([&] { return names.OwnNames() == c.own; }, kLongWait)) << c.answer.on_loopback;
    EXPECT_TRUE(names.Name("kvo-house.lan", "10.77.0.1"));
    EXPECT_TRUE(names.Name("adserver.example", "127.0.0.1"));
    EXPECT_EQ(names.Name("adserver.example", "10.77.0.1"), !c.answer.on_loopback);
  }
}

// The system's resolver, on a hosts file of the case's (mounted over
// /etc/hosts in a mount namespace where this case runs again): it tells
// a loopback line from another. Skipped where no such namespace can be made.
TEST(SiteNamesTest, TheSystemsResolverTellsALoopbackLine) {
  if (std::getenv("KVO_HOSTS_MOUNTED") != nullptr) {
    const std::optional<ResolverAnswer> loopback = ResolverNames("kvo-house");
    ASSERT_TRUE(loopback);
    EXPECT_EQ(loopback->canonical, "kvo-house.lan");
    EXPECT_EQ(loopback->aliases, (std::vector<std::string>{"kvo-house", "adserver.example"}));
    EXPECT_TRUE(loopback->on_loopback);
    const std::optional<ResolverAnswer> other = ResolverNames("music.lan");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->aliases, (std::vector<std::string>{"music"}));
    EXPECT_FALSE(other->on_loopback);
    ComputerNames names({"/etc/hosts", "kvo-house", nullptr});
    names.Start();
    ASSERT_TRUE(test::Eventually([&] { return names.Name("kvo-house.lan", "10.77.0.1"); }, kLongWait));
    EXPECT_FALSE(names.Name("adserver.example", "10.77.0.1"));
    EXPECT_TRUE(names.Name("adserver.example", "127.0.0.1"));
    return;
  }
  const test::TempFolder folder("names");
  test::WriteFile(folder / "hosts",
                  "127.0.0.1 localhost\n127.0.1.1 kvo-house.lan kvo-house adserver.example\n10.77.0.1 music.lan music\n");
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const test::ProgramResult run = test::RunProgram(
      "/usr/bin/unshare",
      {::geteuid() == 0 ? "--mount" : "--map-root-user", "--mount", "--propagation", "private", "/bin/sh", "-c",
       "mount --bind \"$1\" /etc/hosts 2> /dev/null || exit 77\nKVO_HOSTS_MOUNTED=1 exec \"$2\" --gtest_filter=\"$3\"",
       "sh", (folder / "hosts").string(), std::filesystem::read_symlink("/proc/self/exe").string(),
       "SiteNamesTest." + name});
  if (run.status == 77 || run.err.starts_with("unshare:")) GTEST_SKIP() << "no mount namespace for this test";
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("[       OK ] SiteNamesTest." + name), std::string::npos) << run.out;
}

// The computer's own names as the system gives them.
TEST(SiteNamesTest, TheSystemsHostNameIsAnOwnName) {
  const ComputerNames names;
  char name[256] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  const std::string lower = ToLowerAscii(name);
  const std::vector<std::string> own = names.OwnNames();
  EXPECT_NE(std::find(own.begin(), own.end(), lower), own.end());
  EXPECT_NE(std::find(own.begin(), own.end(), lower.substr(0, lower.find('.')) + ".local"), own.end());
  EXPECT_TRUE(names.Name(lower, "10.1.2.3"));
}

// The 403 and 401 pages tell a person how to get in: the address that
// works, this computer's names, and that the login opens every name; no
// link on them is refused again.
TEST_F(SiteTrustTest, TheRefusalPagesSayHowToGetIn) {
  const HttpAnswer name = Answer("/kvoMusic/AlbumPicker/AlbumPicker0.asp", {.host = "kvo-house.home.arpa:8080"});
  EXPECT_EQ(name.status, 403);
  EXPECT_NE(name.body.find("does not answer to the name <b>kvo-house.home.arpa</b>"), std::string::npos) << name.body;
  EXPECT_NE(name.body.find("<a href=\"http://192.168.1.5:8080/kvoMusic/AlbumPicker/AlbumPicker0.asp\">"),
            std::string::npos)
      << name.body;
  EXPECT_NE(name.body.find("<code>usesecurity=BASIC</code>"), std::string::npos) << name.body;
  EXPECT_NE(name.body.find("<code>Config/web_settings.ini</code>"), std::string::npos) << name.body;
  EXPECT_NE(name.body.find("answers under every name"), std::string::npos) << name.body;
  EXPECT_EQ(name.body.find("kvo-house.home.arpa:8080/"), std::string::npos) << name.body;
  EXPECT_EQ(name.body.find("href=\"/"), std::string::npos) << name.body;  // no link the name would reach

  // A refused change under a bad name: the address leads to the interface,
  // not to the change again.
  const HttpAnswer change = Answer("/hs/button?text=Play", {.host = "kvo-house.home.arpa:8080"});
  EXPECT_EQ(change.status, 403);
  EXPECT_NE(change.body.find("<a href=\"http://192.168.1.5:8080/kvoMusic/kvoMusic.asp\">"), std::string::npos)
      << change.body;
  EXPECT_EQ(change.body.find("button"), std::string::npos) << change.body;

  const HttpAnswer other =
      Answer("/hs/button?text=Play", {.host = "192.168.1.5:8080", .user_agent = kBrowser}, "127.0.0.8");
  EXPECT_EQ(other.status, 403);
  EXPECT_NE(other.body.find("<a href=\"/kvoMusic/kvoMusic.asp\">the music interface</a>"), std::string::npos)
      << other.body;
  EXPECT_EQ(other.body.find("/hs/button"), std::string::npos) << other.body;
  // A program that sends a browser's User-Agent is told what it may send,
  // on the page and in the log line.
  EXPECT_NE(other.body.find("<code>Origin: http://192.168.1.5:8080</code>"), std::string::npos) << other.body;
  EXPECT_TRUE(LoggedStarting("Host",
                             "Web request refused for /hs/button to 127.0.0.8: a browser made it without an "
                             "Origin, Referer or Sec-Fetch-Site to tell that a page of this site did (a "
                             "program that sends a browser's User-Agent adds \"Origin: "
                             "http://192.168.1.5:8080\")"));
  EXPECT_EQ(Answer("/hs/button?text=Play",
                   {.host = "192.168.1.5:8080", .origin = "http://192.168.1.5:8080", .user_agent = kBrowser},
                   "127.0.0.9")
                .status,
            303);

  // The setup window from a phone without the login: the computer meant is
  // the one that runs the house, not the phone, and the login opens it there.
  const HttpAnswer setup = Answer("/kvoMusic/setup", {.host = "192.168.1.5:8080", .user_agent = kBrowser}, "192.168.1.9");
  EXPECT_EQ(setup.status, 403);
  EXPECT_NE(setup.body.find("opens without a login only on the computer that runs the house: open "
                            "<code>http://127.0.0.1:8080/kvoMusic/setup</code> in a browser there."),
            std::string::npos)
      << setup.body;
  EXPECT_NE(setup.body.find("To open it from a phone or another computer, turn the site's login on: in the host "
                            "folder's file <code>Config/web_settings.ini</code>"),
            std::string::npos)
      << setup.body;

  const HttpAnswer login = LoginRequired();
  EXPECT_EQ(login.status, 401);
  EXPECT_NE(login.body.find("<code>usesecurity=BASIC</code>"), std::string::npos) << login.body;
  EXPECT_NE(login.body.find("every name and address of this computer"), std::string::npos) << login.body;
  EXPECT_EQ(login.body.find("href="), std::string::npos) << login.body;
}

// Every answer, whichever route or thread gives it, tells browsers that only
// the site's own pages may frame it.
TEST_F(SiteTrustTest, EveryAnswerMayBeFramedOnlyByTheSite) {
  const auto header = test::AnswerHeader;
  const struct {
    const char* target;
    Headers headers;
    int status;
  } cases[] = {
      {"/hello.txt", {}, 200},
      {"/missing.txt", {}, 404},
      {"/hs/devices", {}, 200},
      {"/hs/menu", {}, 200},
      {"/kvoMusic/kvoMusic.asp", {}, 200},
      {"/", {}, 200},
      {"/hs/devices", {.host = "evil.example"}, 403},
  };
  for (const auto& c : cases) {
    const HttpAnswer answer = Answer(c.target, c.headers);
    EXPECT_EQ(answer.status, c.status) << c.target;
    EXPECT_EQ(header(answer, "X-Frame-Options"), "SAMEORIGIN") << c.target;
    EXPECT_EQ(header(answer, "Content-Security-Policy"), "frame-ancestors 'self'") << c.target;
  }
  const HttpAnswer login = LoginRequired();
  EXPECT_EQ(header(login, "X-Frame-Options"), "SAMEORIGIN");
}

}  // namespace
}  // namespace kvo::host
