#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/event_loop.h"
#include "kvohost/http/http_message.h"
#include "kvohost/site/host_site.h"
#include "kvohost/site/page_objects.h"
#include "kvohost/site/site_login.h"
#include "kvohost/site/static_files.h"
#include "page_plugin.h"
#include "platform/host/local_host.h"
#include "support/answer_header.h"
#include "support/files.h"
#include "support/host_fixture.h"
#include "support/temp_folder.h"

namespace kvo::host {
namespace {

TEST(HttpMessageTest, DecodesTargetsAndForms) {
  HttpRequest request;
  request.target = "/kvoMusic/kvo%20Music.asp?Frame=R2B&ClientAction=play+now&x=%41%zz&flag";
  request.headers["content-type"] = "application/x-www-form-urlencoded; charset=UTF-8";
  request.body = "Playlist=Jazz%20%26%20Blues&frame=ignored";
  request.remote_address = "127.0.0.1";
  DecodeTarget(request);
  EXPECT_EQ(request.path, "/kvoMusic/kvo Music.asp");
  EXPECT_EQ(request.query_string, "Frame=R2B&ClientAction=play+now&x=%41%zz&flag");

  const PageRequest page(request);
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"frame", "R2B"},  // names without case; the URL's value before the form's
      {"ClientAction", "play now"},
      {"x", "A%zz"},  // a bad escape is kept
      {"flag", ""},
      {"Playlist", "Jazz & Blues"},  // posted form fields
      {"missing", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page.QueryString(c.name), c.value) << c.name;
    EXPECT_EQ(page.HasQueryString(c.name), std::string_view(c.name) != "missing") << c.name;  // "flag" too
  }
  EXPECT_EQ(page.ServerVariables("REMOTE_ADDR"), "127.0.0.1");
  EXPECT_EQ(page.ServerVariables("HTTP_CONTENT_TYPE"), "application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(page.ServerVariables("AUTH_USER"), "");
  EXPECT_EQ(UrlEncode("a b&c/é"), "a%20b%26c%2F%C3%A9");
}

// The host's own routes, whose forms are a few short values, take a short
// body; the web folder's pages and the setup window keep the server's limit.
TEST(HostSiteTest, OnlyTheHostsOwnRoutesTakeAShortForm) {
  const struct {
    const char* target;
    std::optional<std::uint64_t> limit;
  } cases[] = {
      {"/kvoMusic/kvoMusic.asp?Frame=Monitor&ClientAction=", kShortFormLimit},
      {"/KVOMUSIC/kvoMusic.ASP", kShortFormLimit},    // the route's name without case
      {"/kvoMusic/kvoMusic%2Easp", kShortFormLimit},  // as the route sees the path: decoded
      {"/hs/writelog?source=a", kShortFormLimit},
      {"/hs/button", kShortFormLimit},
      {"/kvoMusic/setup", std::nullopt},
      {"/kvoMusic/picker.asp", std::nullopt},
      {"/kvoMusic/kvoMusic.asp.bak", std::nullopt},
      {"/index.html?/hs/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FormLimit(c.target), c.limit) << c.target;
}

class HostSiteRoutesTest : public test::HostFixture {
 protected:
  // A request reaching the site at its network address, from a browser.
  HttpAnswer Answer(const std::string& method, const std::string& target, const std::string& referer) {
    HttpRequest request;
    request.method = method;
    request.target = target;
    DecodeTarget(request);
    request.remote_address = "127.0.0.1";  // this computer: the setup window answers without the login
    request.local_address = "192.168.1.5";
    request.local_port = 8080;
    request.headers["Host"] = "192.168.1.5:8080";
    request.headers["User-Agent"] = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0.0.0";
    request.headers["Referer"] = referer;
    request.login_checked = true;
    HostSite site(Host(), &plugin_);
    if (site.ServesWithoutHost(request)) return ServeFile(home_ / "html", request);
    return site.Handle(request);
  }

  // What the routes carried out: the plug-in's calls and the log lines written.
  int CarriedOut() const { return plugin_.calls + static_cast<int>(Messages("Walk").size()); }

  test::PagePlugin plugin_;
};

// Every route against what it changes: as another site's page asks for it
// (an image, a prefetch or a navigation over plain http to the network
// address carries a browser's User-Agent and another site's Referer, or
// none) a change is refused and what only shows is answered; as this site's
// page asks for it, everything is answered; a HEAD is answered as its GET
// and carries nothing out.
TEST_F(HostSiteRoutesTest, EachRouteChangesWhatItsRowSaysAndOnlyForThisSitesPages) {
  test::WriteFile(home_ / "html" / "hello.txt", "hello");
  const struct {
    const char* method;
    const char* target;
    bool changes;
  } cases[] = {
      {"GET", "/kvoMusic/kvoMusic.asp", false},
      {"GET", "/kvoMusic/kvoMusic.asp?Frame=R1C2B", false},
      {"GET", "/kvoMusic/kvoMusic.asp?Frame=WMP", true},  // the plug-in says
      {"GET", "/kvoMusic/kvoMusic.asp?Frame=R2B&ClientAction=play", true},
      {"POST", "/KVOMUSIC/kvoMusic.asp?Frame=R2B&ClientAction=play", true},
      {"GET", "/kvoMusic/setup", false},
      {"POST", "/kvoMusic/setup", true},
      {"GET", "/hs/devices", false},
      {"GET", "/stat", false},
      {"GET", "/hs/devices.json", false},
      {"GET", "/hs/menu", false},
      {"GET", "/hs/setio?dc=Q1&cmd=19&value=2", true},
      {"GET", "/hs/button?text=Play", true},
      {"GET", "/hs/menu/select?text=Help", true},
      {"GET", "/hs/voice?text=louder", true},
      {"GET", "/hs/writelog?source=Walk&message=m", true},
      {"POST", "/HS/WriteLog?source=Walk&message=m", true},
      {"GET", "/hello.txt", false},
      {"GET", "/", false},
  };
  // Every route of the site is walked.
  for (const HostSite::Route& route : HostSite::Routes()) {
    EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const auto& c) {
      return EqualsNoCase(std::string_view(c.target).substr(0, std::string_view(c.target).find('?')), route.path);
    })) << route.path;
  }
  const std::string another_site = "http://evil.example/win.html";
  const std::string this_site = "http://192.168.1.5:8080/kvoMusic/kvoMusic.asp";
  int carried_out = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    for (const std::string& referer : {another_site, std::string()}) {
      const int status = Answer(c.method, c.target, referer).status;
      EXPECT_TRUE(c.changes ? status == 403 : status != 403) << status;
    }
    EXPECT_EQ(CarriedOut(), carried_out);

    const HttpAnswer own = Answer(c.method, c.target, this_site);
    EXPECT_NE(own.status, 403);
    EXPECT_NE(own.status, 405);
    carried_out = CarriedOut();

    if (std::string_view(c.method) != "GET") continue;
    const HttpAnswer head = Answer("HEAD", c.target, this_site);
    EXPECT_EQ(CarriedOut(), carried_out);
    EXPECT_EQ(head.status, c.changes ? 405 : Answer("GET", c.target, this_site).status);
    if (c.changes) {
      EXPECT_EQ(test::AnswerHeader(head, "Allow"), "GET, POST");
    }
  }
  EXPECT_EQ(Messages("Walk").size(), 2u);  // the two the house's own page wrote
}

TEST(PageResponseTest, RefusesHeadersThatWouldSplitTheAnswer) {
  PageResponse response;
  response.AddHeader("Refresh", "5");
  response.AddHeader("X-Bad", "a\r\nSet-Cookie: x=1");
  ASSERT_EQ(response.Headers().size(), 1u);
  EXPECT_EQ(response.Headers()[0].first, "Refresh");
}

class ConfinedPathTest : public ::testing::Test {
 protected:
  test::TempFolder folder_{"host"};
  std::filesystem::path home_ = folder_ / "home";  // made by the test or the host
};

TEST_F(ConfinedPathTest, StaysInsideTheWebFolder) {
  const auto root = home_ / "html";
  std::filesystem::create_directories(root / "kvoMusic");
  std::filesystem::create_directories(home_ / "Config");
  std::filesystem::create_symlink(home_ / "Config", root / "escape");
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"/", true},
      {"/kvoMusic/a.jpg", true},
      {"/kvoMusic//./a.jpg", true},
      {"/../Config/settings.ini", false},
      {"/kvoMusic/../../Config/settings.ini", false},
      {"/kvoMusic/..\\..\\Config", false},
      {"/escape/settings.ini", false},  // a link that points outside
      {"relative", false},
  };
  for (const Case& c : cases) EXPECT_EQ(!ConfinedPath(root, c.url).empty(), c.allowed) << c.url;
  EXPECT_EQ(ConfinedPath(root, "/kvoMusic/a.jpg"), std::filesystem::weakly_canonical(root / "kvoMusic" / "a.jpg"));
}

TEST(SiteLoginTest, OnlyTheWholeRightPasswordOfAListedUserLogsIn) {
  const test::TempFolder folder("host");
  EventLoop loop;
  LocalHost host(folder / "home", loop, LocalHost::Options{false});
  host.SaveINISetting("Users", "anna", HashPassword("s3cret"), kWebUsersFile);
  struct Case {
    std::string login;  // user ":" password, before base64
    bool accepted;
  } cases[] = {
      {"anna:s3cret", true},
      {"anna:wrong", false},
      {std::string("anna:s3cret\0anything", 20), false},  // crypt would stop reading at the NUL
      {std::string("anna:s3cret\0", 12), false},
      {std::string("anna\0x:s3cret", 13), false},
      {"bob:s3cret", false},
      {"anna :s3cret", false},  // the users file trims its keys: no second name for anna
      {" anna:s3cret", false},
      {"anna\t:s3cret", false},
  };
  for (const Case& c : cases) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < c.login.size(); i += 3) {
      unsigned bits = static_cast<unsigned char>(c.login[i]) << 16;
      if (i + 1 < c.login.size()) bits |= static_cast<unsigned char>(c.login[i + 1]) << 8;
      if (i + 2 < c.login.size()) bits |= static_cast<unsigned char>(c.login[i + 2]);
      encoded += kAlphabet[(bits >> 18) & 63];
      encoded += kAlphabet[(bits >> 12) & 63];
      encoded += i + 1 < c.login.size() ? kAlphabet[(bits >> 6) & 63] : '=';
      encoded += i + 2 < c.login.size() ? kAlphabet[bits & 63] : '=';
    }
    ASSERT_EQ(DecodeBase64(encoded), c.login);
    EXPECT_EQ(CheckBasicLogin(host, "Basic " + encoded).has_value(), c.accepted) << c.login.size();
  }
  // Names match in any letter case; the one signed in is spelt as listed.
  EXPECT_EQ(CheckBasicLogin(host, "Basic QU5OQTpzM2NyZXQ="), "anna");  // ANNA:s3cret
}

constexpr const char* kHere = "127.0.0.1";

// The check the web server's workers run: a success is remembered for the
// same header while the stored hash stays, a failure never.
TEST(SiteLoginTest, TheWorkersCheckRemembersOnlySuccesses) {
  const test::TempFolder folder("host");
  const std::filesystem::path config = folder / "Config";
  ini::IniStore store(config);
  SiteLoginCheck check(config);
  const std::optional<std::string> anna = "Basic YW5uYTpzM2NyZXQ=";  // anna:s3cret

  EXPECT_TRUE(check.Check(std::nullopt, kHere).allowed);  // no login asked for
  EXPECT_EQ(check.Check(anna, kHere).user, "");
  store.Set("web_settings.ini", "Settings", "usesecurity", "Basic");
  EXPECT_FALSE(check.Check(std::nullopt, kHere).allowed);
  EXPECT_FALSE(check.Check(anna, kHere).allowed);  // no such user yet: not remembered as refused
  store.Set(kWebUsersFile, "Users", "anna", HashPassword("s3cret"));
  const SiteLoginCheck::Outcome in = check.Check(anna, kHere);
  EXPECT_TRUE(in.allowed);
  EXPECT_EQ(in.user, "anna");
  EXPECT_TRUE(check.Check(anna, kHere).allowed);
  EXPECT_FALSE(check.Check("Basic YW5uYTp3cm9uZw==", kHere).allowed);  // anna:wrong
  // Another letter case signs in as the name listed, remembered or not.
  const std::optional<std::string> shouted = "Basic QU5OQTpzM2NyZXQ=";  // ANNA:s3cret
  EXPECT_EQ(check.Check(shouted, kHere).user, "anna");
  EXPECT_EQ(check.Check(shouted, kHere).user, "anna");
  // A new password: the remembered success no longer counts.
  store.Set(kWebUsersFile, "Users", "anna", HashPassword("other"));
  EXPECT_FALSE(check.Check(anna, kHere).allowed);
}

// One address's failures stop its checks for a while, and no other's; a
// login remembered from before still passes.
TEST(SiteLoginTest, FailuresAreThrottledPerAddress) {
  const test::TempFolder folder("host");
  const std::filesystem::path config = folder / "Config";
  ini::IniStore store(config);
  store.Set("web_settings.ini", "Settings", "usesecurity", "Basic");
  store.Set(kWebUsersFile, "Users", "anna", HashPassword("s3cret"));
  SiteLoginCheck check(config);
  const std::optional<std::string> right = "Basic YW5uYTpzM2NyZXQ=";          // anna:s3cret
  const std::optional<std::string> right_shouted = "Basic QU5OQTpzM2NyZXQ=";  // ANNA:s3cret
  const std::optional<std::string> wrong = "Basic YW5uYTp3cm9uZw==";          // anna:wrong
  const std::optional<std::string> unknown = "Basic Ym9iOnMzY3JldA==";        // bob:s3cret
  const std::string guesser = "10.0.0.9";
  ASSERT_TRUE(check.Check(right, guesser).allowed);  // remembered
  for (std::size_t i = 0; i < SiteLoginCheck::kFailuresAllowed; ++i) {
    EXPECT_FALSE(check.QuickCheck(i % 2 == 0 ? wrong : unknown, guesser).has_value()) << i;  // to be checked
    EXPECT_FALSE(check.Check(i % 2 == 0 ? wrong : unknown, guesser).allowed);
  }
  // Refused at once, without a check, even with the right password.
  const auto quick = check.QuickCheck(right_shouted, guesser);
  ASSERT_TRUE(quick.has_value());
  EXPECT_FALSE(quick->allowed);
  EXPECT_FALSE(check.Check(right_shouted, guesser).allowed);
  EXPECT_TRUE(check.Check(right, guesser).allowed);
  EXPECT_TRUE(check.Check(right_shouted, "10.0.0.8").allowed);
  EXPECT_FALSE(check.QuickCheck(wrong, "10.0.0.8").has_value());
}

// A user not listed costs a password check as a listed user's wrong
// password does, so that the time of a refusal does not tell who exists.
TEST(SiteLoginTest, UnknownUsersTakeAsLongAsWrongPasswords) {
  const std::string stored = HashPassword("s3cret");
  // The fastest of nine: a busy machine only ever adds time to a check, so
  // the fastest run comes nearest to the work the check does. A check that
  // skips the hash is some seventy times faster; the margin of ten leaves
  // room for a machine loaded by other work.
  const auto fastest_time = [](const auto& check) {
    std::vector<std::chrono::steady_clock::duration> times;
    for (int i = 0; i < 9; ++i) {
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(check());
      times.push_back(std::chrono::steady_clock::now() - start);
    }
    return *std::min_element(times.begin(), times.end());
  };
  const auto known = fastest_time([&] { return PasswordMatches("wrong", stored); });
  for (const std::string& not_a_hash : {std::string(), std::string("plain text"), std::string("*")}) {
    const auto unknown = fastest_time([&] { return PasswordMatches("wrong", not_a_hash); });
    EXPECT_GT(unknown * 10, known) << not_a_hash;
  }
  EXPECT_TRUE(PasswordMatches("s3cret", stored));
}

}  // namespace
}  // namespace kvo::host
