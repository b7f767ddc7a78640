#include "plugin/hspi.h"

#include <unistd.h>

#include <algorithm>
#include <set>

#include "common/vb.h"
#include "kvohost/http/http_message.h"
#include "kvohost/site/host_site.h"
#include "plugin/setup_entry.h"
#include "support/answer_header.h"
#include "support/host_fixture.h"

namespace kvo::plugin {
namespace {

class SetupPageTest : public test::HostFixture {
 protected:
  void SetUp() override { plugin_.RegisterCallback(Host()); }
  void TearDown() override { plugin_.ShutdownIO(); }

  host::HttpAnswer Get(const std::string& address, const std::string& user) {
    return Answer(Request("GET", address, user));
  }
  // A request of this computer's browser for the window, as signed in as `user`.
  static host::HttpRequest Request(const std::string& method, const std::string& address, const std::string& user) {
    host::HttpRequest request;
    request.method = method;
    request.target = "/kvoMusic/setup";
    host::DecodeTarget(request);
    request.remote_address = address;
    request.headers["Host"] = "127.0.0.1:8080";
    request.auth_user = user;
    request.login_checked = true;
    return request;
  }
  host::HttpAnswer Answer(const host::HttpRequest& request) {
    host::HostSite site(Host(), &plugin_);
    return site.Handle(request);
  }
  static std::string HeaderOf(const host::HttpAnswer& answer, const std::string& name) {
    return test::AnswerHeader(answer, name);
  }
  int RefusalLines() const {
    const auto messages = Messages("Host");
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const std::string& message) {
      return message.starts_with("Setup page refused");
    }));
  }

  hspi plugin_;
};

// The setup window changes the plug-in's settings: this computer gets it,
// another one only behind the site's login.
TEST_F(SetupPageTest, ServedToLoopbackAndToSignedInUsersOnly) {
  const struct {
    const char* address;
    const char* user;
    int status;
  } cases[] = {
      {"127.0.0.1", "", 200},
      {"::1", "", 200},
      {"192.168.1.9", "", 403},
      {"192.168.1.9", "admin", 200},
  };
  for (const auto& c : cases) {
    const host::HttpAnswer answer = Get(c.address, c.user);
    EXPECT_EQ(answer.status, c.status) << c.address << " " << c.user;
    if (c.status == 200) {
      EXPECT_NE(answer.body.find("kvoMusic Configuration Setup"), std::string::npos);
    }
  }
  EXPECT_TRUE(LoggedStarting("Host", "Setup page refused to 192.168.1.9"));
}

// Who may have the setup window: this computer under one of its own names,
// anyone behind the site's login but its guest; never a post made by the
// page of another site. The first refusal of each address is one host log
// line (the later ones of the minute are counted).
TEST_F(SetupPageTest, TrustsThisComputerOnlyUnderItsOwnNamesAndNoOtherSitesPost) {
  char name[256] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  const std::string own_name = name;
  const struct {
    const char* method;
    const char* address;
    std::string host;
    const char* origin;
    const char* referer;
    const char* user;
    int status;
  } cases[] = {
      {"GET", "127.0.0.1", "127.0.0.1:8080", nullptr, nullptr, "", 200},
      {"GET", "127.0.0.1", "LocalHost:8080", nullptr, nullptr, "", 200},
      {"GET", "::1", "[::1]:8080", nullptr, nullptr, "", 200},
      {"GET", "127.0.0.1", own_name + ":8080", nullptr, nullptr, "", 200},
      {"GET", "127.0.0.1", "evil.example:8080", nullptr, nullptr, "", 403},  // a name rebound to this computer
      {"GET", "127.0.0.1", "127.0.0.1.evil.example", nullptr, nullptr, "", 403},
      {"GET", "127.0.0.1", "", nullptr, nullptr, "", 403},
      {"GET", "192.168.1.9", "192.168.1.9:8080", nullptr, nullptr, "", 403},
      {"GET", "192.168.1.9", "192.168.1.9:8080", nullptr, nullptr, "admin", 200},
      {"GET", "127.0.0.1", "evil.example:8080", nullptr, nullptr, "admin", 200},
      {"POST", "127.0.0.1", "127.0.0.1:8080", "http://127.0.0.1:8080", nullptr, "", 200},
      {"POST", "127.0.0.1", "127.0.0.1:8080", nullptr, "http://127.0.0.1:8080/kvoMusic/setup", "", 200},
      {"POST", "127.0.0.1", "127.0.0.1:8080", nullptr, nullptr, "", 200},
      {"POST", "127.0.0.1", "127.0.0.1:8080", "http://evil.example:8080", nullptr, "", 403},
      {"POST", "127.0.0.1", "127.0.0.1:8080", "http://127.0.0.1:9090", nullptr, "", 403},
      {"POST", "127.0.0.1", "127.0.0.1:8080", "null", nullptr, "", 403},
      {"POST", "127.0.0.1", "127.0.0.1:8080", nullptr, "http://evil.example/attack.html", "", 403},
      {"POST", "192.168.1.9", "kvo.lan:8080", "http://evil.example", nullptr, "admin", 403},
      {"POST", "192.168.1.9", "kvo.lan:8080", "http://kvo.lan:8080", nullptr, "admin", 200},
  };
  std::set<std::string> refused;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.address + " Host " + c.host + " Origin " +
                 (c.origin ? c.origin : "-") + " Referer " + (c.referer ? c.referer : "-") + " " + c.user);
    host::HttpRequest request = Request(c.method, c.address, c.user);
    request.headers["Host"] = c.host;
    if (c.host.empty()) request.headers.erase("Host");
    if (c.origin) request.headers["Origin"] = c.origin;
    if (c.referer) request.headers["Referer"] = c.referer;
    const host::HttpAnswer answer = Answer(request);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 403) refused.insert(c.address);
    EXPECT_EQ(answer.body.find(plugin_.Setup().Session().Token()) != std::string::npos, c.status == 200);
    EXPECT_EQ(RefusalLines(), static_cast<int>(refused.size()));
  }
}

// The window is not framed by pages of other sites; the site's own may.
TEST_F(SetupPageTest, TellsBrowsersThatOnlyTheSiteMayFrameIt) {
  const host::HttpAnswer answer = Answer(Request("GET", "127.0.0.1", ""));
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(HeaderOf(answer, "X-Frame-Options"), "SAMEORIGIN");
  EXPECT_EQ(HeaderOf(answer, "Content-Security-Policy"), "frame-ancestors 'self'");
}

// The site's guest, sent to /unauthorized.asp as the album picker sends it.
TEST_F(SetupPageTest, SendsTheSitesGuestAway) {
  for (const char* user : {"guest", "Guest"}) {
    for (const char* method : {"GET", "POST"}) {
      const host::HttpAnswer answer = Answer(Request(method, "127.0.0.1", user));
      EXPECT_EQ(answer.status, 302) << user << " " << method;
      EXPECT_EQ(HeaderOf(answer, "Location"), "/unauthorized.asp");
    }
  }
  EXPECT_EQ(Answer(Request("GET", "127.0.0.1", "guests")).status, 200);
}

TEST_F(SetupPageTest, TheMenuChoiceOpensTheWindowAndNamesItsPage) {
  EXPECT_EQ(ToText(plugin_.SelectMenu(Variant("Setup and Tools"))), "/kvoMusic/setup");
  plugin_.ConfigIO();  // already open: shown as it stands
  EXPECT_TRUE(plugin_.Setup().Session().Form().IsOpen());
}

}  // namespace
}  // namespace kvo::plugin
