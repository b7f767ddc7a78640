/*
 * Checks what a request takes from the site's settings files: the user name, the host version flag
 * and whether the client is a touch screen. Each test writes settings through the host, sends a
 * request for a frame without a table row and reads the result from r_. The host must see the
 * settings before Get runs, since the request reads them as it is processed.
 */
#include <gtest/gtest.h>

#include "platform/db/database.h"
#include "web/site_settings.h"
#include "web_fixture.h"

namespace kvo::web {
namespace {

class SiteSettingsTest : public WebFixture {
 protected:
  void Web(const std::string& key, const std::string& value) {
    Host().SaveINISetting("Settings", key, value, "web_settings.ini");
  }
  void Version(const std::string& text) { Host().SaveINISetting("Settings", "Version", text, "settings.ini"); }
};

// The mode is compared without regard to case. BASIC gives the login name in capitals, with "user
// not set" turned into LOCAL; an empty or unknown mode leaves the name alone.
TEST_F(SiteSettingsTest, UserNameBySecurityMode) {
  struct Case {
    std::string mode, auth_user, expected;
  } cases[] = {
      {"basic", "guest", "GUEST"},
      {"BASIC", "GuEsT", "GUEST"},
      {"Basic", "user not set", "LOCAL"},
      {"BASIC", "anna", "ANNA"},
      {"BASIC", "", ""},
      {"none", "anna", "NO SECURITY"},
      {"", "anna", "kept"},
      {"PARANOID", "anna", "kept"},
  };
  for (const Case& c : cases) {
    Web("usesecurity", c.mode);
    // r_ is reused for all cases, so the marker has to be put back before each request.
    r_.gWebUser = "kept";
    request_.variables["AUTH_USER"] = c.auth_user;
    Get({{"Frame", "R9"}});
    EXPECT_EQ(r_.gWebUser, c.expected) << c.mode << "/" << c.auth_user;
  }
}

TEST_F(SiteSettingsTest, EnhancedLooksTheClientUpInTheMenuDatabase) {
  {
    // The enclosing block closes this connection before the first request looks up the client.
    auto database = db::Database::Open(home_ / "Data" / "menus.db", db::OpenMode::kCreate);
    database.ExecuteScript(
        "CREATE TABLE MenuUsers (UserID TEXT, SecID TEXT, LastSessTime TEXT);"
        "INSERT INTO MenuUsers VALUES ('anna', '10.0.0.5', NULL);"
        "INSERT INTO MenuUsers VALUES ('bob', '10.0.0.6', NULL);");
  }
  Web("usesecurity", "Enhanced");
  // The path is relative to home_, which the fixture also sets as gAppPath.
  Web("dbpath", "Data/menus.db");
  Get({{"Frame", "R9"}});
  EXPECT_EQ(r_.gWebUser, "anna");
  Get({{"Frame", "R9"}}, "10.0.0.99");
  EXPECT_EQ(r_.gWebUser, "None");
  auto database = db::Database::Open(home_ / "Data" / "menus.db");
  // A successful lookup stamps the session time of the matching row and no other.
  EXPECT_FALSE(database.ExecuteScalar("SELECT LastSessTime FROM MenuUsers WHERE UserID = 'anna'")->IsNull());
  EXPECT_TRUE(database.ExecuteScalar("SELECT LastSessTime FROM MenuUsers WHERE UserID = 'bob'")->IsNull());

  // A client address that tries to change the query is only a value.
  Get({{"Frame", "R9"}}, "x' OR '1'='1");
  EXPECT_EQ(r_.gWebUser, "None");

  // "NA": no database access, the user stays.
  Web("dbpath", "NA");
  r_.gWebUser = "kept";
  Get({{"Frame", "R9"}});
  EXPECT_EQ(r_.gWebUser, "kept");

  // A database that cannot be read: logged, and the user is "None".
  Web("dbpath", "Data/missing.db");
  Get({{"Frame", "R9"}});
  EXPECT_EQ(r_.gWebUser, "None");
}

TEST_F(SiteSettingsTest, HostVersionTable) {
  // The first dot is the decimal point and later dots are dropped: "1.5.38" becomes 1.538, while
  // "1.5.2" becomes 1.52 and so lies below the limit. Text after a blank is ignored, and an empty
  // version counts as 1.538.
  struct Case {
    std::string version;
    float number;
    int at_least_1538;
  } cases[] = {
      {"1.5.2", 1.52f, 0},
      {"1.5.38", 1.538f, 1},
      {"1.538", 1.538f, 1},
      {"1.7.44 Build", 1.744f, 1},
      {"1", 1.0f, 0},
      {"1.7a", 1.6f, 1},
      {"2.0.0.51", 2.0051f, 1},
      {"1.537", 1.537f, 0},
      {"", 1.538f, 1},
      {"2.1 Beta", 2.1f, 1},
  };
  for (const Case& c : cases) {
    Version(c.version);
    // The numbers are floats, so they are compared with a small tolerance instead of exactly.
    EXPECT_FLOAT_EQ(NumericHSVersion(state_), c.number) << c.version;
    Get({{"Frame", "R9"}});
    EXPECT_EQ(r_.gHSAtLeast1538, c.at_least_1538) << c.version;
  }
}

// List entries are split at commas and not trimmed, so a blank after the comma keeps the second
// address from matching. The browser name is matched with case: "Audrey" counts, "audrey" does
// not.
TEST_F(SiteSettingsTest, TouchScreensByAddressListOrUserAgent) {
  struct Case {
    std::string ips, address, agent;
    bool touch;
  } cases[] = {
      {"10.0.0.1,10.0.0.2", "10.0.0.2", "Mozilla", true},
      {"10.0.0.1, 10.0.0.2", "10.0.0.2", "Mozilla", false},
      {"", "10.0.0.2", "Mozilla (Audrey)", true},
      {"", "10.0.0.2", "QNX Voyager", true},
      {"", "10.0.0.2", "my audrey", false},
  };
  for (const Case& c : cases) {
    Web("touchscreenips", c.ips);
    request_.variables["HTTP_USER_AGENT"] = c.agent;
    Get({{"Frame", "R9"}}, c.address);
    EXPECT_EQ(r_.gTouchScreen, c.touch) << c.ips << " " << c.agent;
  }
}

}  // namespace
}  // namespace kvo::web
