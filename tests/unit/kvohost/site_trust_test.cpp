// The site's trust rule on every route, through the real site (with a
// plug-in whose page answers "page").

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "kvohost/computer_names.h"
#include "kvohost/host_site.h"
#include "kvohost/http_message.h"
#include "kvohost/static_files.h"
#include "page_plugin.h"
#include "support/answer_header.h"
#include "support/files.h"
#include "support/host_fixture.h"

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

// The names this computer is known by answer with the login off: those the
// resolver and the hosts file give it, not others.
TEST(SiteNamesTest, TheComputersNamesAnswerAndOthersAreRefused) {
  const std::string hosts =
      "127.0.0.1\tlocalhost\n127.0.1.1 kvo-house.lan kvo-house # the installer's line\n"
      "10.77.0.1  Kvo-House.Home. \n10.1.2.3 other.lan\n# 10.77.0.1 commented.lan\n::1 ip6-localhost\n";
  const auto own = [](std::string_view address) { return IsLoopbackAddress(address) || address == "10.77.0.1"; };
  EXPECT_EQ(NamesInHostsFile(hosts, own),
            (std::vector<std::string>{"localhost", "kvo-house.lan", "kvo-house", "kvo-house.home", "ip6-localhost"}));

  const SiteTrust trust("", {"kvo-house", "kvo-house.lan"});
  const auto refusal = [&](const std::string& host) {
    HttpRequest request;
    request.headers["Host"] = host;
    request.local_address = "10.77.0.1";
    return trust.Refusal(request, false).kind;
  };
  EXPECT_EQ(refusal("kvo-house.lan:8080"), SiteRefusal::Kind::kNone);
  EXPECT_EQ(refusal("KVO-HOUSE."), SiteRefusal::Kind::kNone);
  EXPECT_EQ(refusal("10.77.0.1:8080"), SiteRefusal::Kind::kNone);
  EXPECT_EQ(refusal("kvo-house.home.arpa:8080"), SiteRefusal::Kind::kName);
  EXPECT_EQ(refusal("kvo-house.lan:80@evil.example"), SiteRefusal::Kind::kName);

  // The computer's own names as the system gives them.
  const std::vector<std::string> names = NamesOfThisComputer();
  char name[256] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  const std::string lower = ToLowerAscii(name);
  EXPECT_NE(std::find(names.begin(), names.end(), lower), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), lower.substr(0, lower.find('.')) + ".local"), names.end());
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

  const HttpAnswer other = Answer("/hs/button?text=Play", {.host = "192.168.1.5:8080", .user_agent = kBrowser});
  EXPECT_EQ(other.status, 403);
  EXPECT_NE(other.body.find("<a href=\"/kvoMusic/kvoMusic.asp\">the music interface</a>"), std::string::npos)
      << other.body;
  EXPECT_EQ(other.body.find("/hs/button"), std::string::npos) << other.body;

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
