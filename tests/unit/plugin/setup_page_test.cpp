#include "plugin/hspi.h"

#include "common/vb.h"
#include "platform/host/server/host_site.h"
#include "platform/host/server/http_message.h"
#include "plugin/setup_entry.h"
#include "support/host_fixture.h"

namespace kvo::plugin {
namespace {

class SetupPageTest : public test::HostFixture {
 protected:
  void SetUp() override { plugin_.RegisterCallback(Host()); }
  void TearDown() override { plugin_.ShutdownIO(); }

  host::HttpAnswer Get(const std::string& address, const std::string& user) {
    host::HttpRequest request;
    request.method = "GET";
    request.target = "/kvoMusic/setup";
    host::DecodeTarget(request);
    request.remote_address = address;
    request.auth_user = user;
    request.login_checked = true;
    host::HostSite site(Host(), &plugin_);
    return site.Handle(request);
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

TEST_F(SetupPageTest, TheMenuChoiceOpensTheWindowAndNamesItsPage) {
  EXPECT_EQ(ToText(plugin_.SelectMenu(Variant("Setup and Tools"))), "/kvoMusic/setup");
  plugin_.ConfigIO();  // already open: shown as it stands
  EXPECT_TRUE(plugin_.Setup().Session().Form().IsOpen());
}

}  // namespace
}  // namespace kvo::plugin
