// The server pages of the host's web site (.asp files under html/) through
// the real kvohost: includes, the guest redirect with and without the site's
// login, the page header and footer, and the pages that must fail whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/host_log.h"
#include "support/http_get.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kvo::test::HttpGet;
using kvo::test::HttpReply;
using kvo::test::ReadFile;
using kvo::test::WriteFile;

const fs::path kKvohost = fs::path(KVO_BIN_DIR) / "kvohost";

// The header and footer of the generated pages, as the maintenance program writes them.
const std::string kPickerHead =
    "<!--#include virtual=\"/includes/style.asp\"-->\r\n"
    "<!--#include virtual=\"/includes/header.asp\"-->\r\n"
    "<%\r\n"
    "If Request.ServerVariables(\"AUTH_USER\") = \"guest\" Then Response.Redirect(\"/unauthorized.asp\")\r\n"
    "Response.Write CustomHeader(\"Nova \"\"Live\"\" <1> & more\")\r\n"
    "%>\r\n"
    "<br><br>";
const std::string kPickerFoot = "\r\n<%Response.Write CustomFooter()%>";

const std::string kSiteFooter =
    "<p><a href=\"/hs/devices\">Devices</a> | <a href=\"/hs/menu\">Menu</a> | "
    "<a href=\"/kvoMusic/kvoMusic.asp\">kvoMusic</a></p>\n</body></html>\n";

void SetPassword(const fs::path& home, const std::string& user, const std::string& password) {
  const fs::path file = home.parent_path() / ("password-" + user);
  WriteFile(file, password + "\n");
  kvo::test::Process set(kKvohost, {"--home", home.string(), "--set-password", user}, {.stdin_file = file});
  ASSERT_EQ(set.Wait(20s), std::optional<int>(0));
}

// The host log lines that hold both texts.
std::size_t LogLinesNaming(const fs::path& home, const std::string& text, const std::string& also = "") {
  const auto lines = kvo::test::HostLogLines(home / "Logs" / "host.log");
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos && line.find(also) != std::string::npos;
  }));
}

struct PageCase {
  const char* name;  // the page's file under html/
  std::string text;  // its content
  int status;        // the answer expected
  std::string body;  // the whole body expected (200), or a log text expected (500)
};

TEST(ServerPages, RunThroughKvohost) {
  const kvo::test::TempFolder temp("pages");
  const fs::path home = temp / "home";
  SetPassword(home, "guest", "guest-pw");
  SetPassword(home, "anna", "s3cret");
  WriteFile(home / "html" / "parts" / "greeting.inc", "Hello <%Response.Write CustomFooter()%>");
  WriteFile(home / "html" / "parts" / "loop.asp", "<!--#include virtual=\"loop.asp\"-->");
  WriteFile(home / "Config" / "secret.txt", "do not show");

  const std::vector<PageCase> cases = {
      {"picker.asp", kPickerHead + "\r\n<p>body</p>" + kPickerFoot, 200,
       "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n\r\n"
       "<!-- The host site's page header and footer: CustomHeader(\"title\") and CustomFooter() -->\n"
       "\r\n<title>Nova &quot;Live&quot; &lt;1&gt; &amp; more</title></head>\n<body>\n"
       "<h1>Nova &quot;Live&quot; &lt;1&gt; &amp; more</h1>\n\r\n<br><br>\r\n<p>body</p>\r\n" +
           kSiteFooter},
      {"plain.asp", "no blocks: 100% <b>text</b> -->", 200, "no blocks: 100% <b>text</b> -->"},
      {"parts/relative.asp", "[<!--#include virtual=\"greeting.inc\"-->]", 200, "[Hello " + kSiteFooter + "]"},
      {"case.asp", "<% response.write CUSTOMHEADER( \"x\" ) %>", 200, "<title>x</title></head>\n<body>\n<h1>x</h1>\n"},
      {"empty_block.asp", "a<%\r\n\r\n  %>b", 200, "ab"},
      {"leaves.asp", "<!--#include virtual=\"/../Config/secret.txt\"-->", 500, "leaves the web folder"},
      {"missing.asp", "<!--#include virtual=\"/includes/nothing.asp\"-->", 500, "is missing"},
      {"file_include.asp", "<!--#include file=\"parts/greeting.inc\"-->", 500, "unsupported directive"},
      {"nested.asp", "<!--#include virtual=\"/parts/loop.asp\"-->", 500, "nested deeper"},
      {"unterminated.asp", "before <% Response.Write CustomFooter()", 500, "without \"%>\""},
      {"statement.asp", "<% Response.Write \"raw\" %>", 500, "unsupported statement"},
      {"object.asp", "<% Set x = Server.CreateObject(\"Scripting.FileSystemObject\") %>", 500, "unsupported statement"},
      {"quote.asp", "<% Response.Write CustomHeader(\"open) %>", 500, "closing quote"},
  };
  for (const PageCase& c : cases) WriteFile(home / "html" / c.name, c.text);

  kvo::test::Process host(kKvohost, {"--home", home.string(), "--port", "0"});
  const unsigned short port = host.WaitListening();
  ASSERT_NE(port, 0);

  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = HttpGet(port, std::string("/") + c.name);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 200) {
      EXPECT_EQ(reply.body, c.body);
      EXPECT_NE(reply.head.find("text/html"), std::string::npos) << reply.head;
    } else {
      // The page fails whole: neither its code nor an include's text reaches the browser.
      EXPECT_EQ(reply.body.find("<%"), std::string::npos) << reply.body;
      EXPECT_EQ(reply.body.find("Response"), std::string::npos) << reply.body;
      EXPECT_EQ(reply.body.find("do not show"), std::string::npos);
      EXPECT_EQ(LogLinesNaming(home, std::string("/") + c.name + " failed: "), 1u);
      EXPECT_EQ(LogLinesNaming(home, std::string("/") + c.name + " failed: ", c.body), 1u) << c.body;
    }
  }
  // Without the site's login AUTH_USER is empty: no one is a guest.
  EXPECT_EQ(HttpGet(port, "/unauthorized.asp").status, 200);

  // The site asks for a login: the guest is sent to /unauthorized.asp, others see the page.
  std::string settings = ReadFile(home / "Config" / "web_settings.ini");
  ASSERT_NE(settings.find("usesecurity=NONE"), std::string::npos);
  settings.replace(settings.find("usesecurity=NONE"), 16, "usesecurity=basic");
  WriteFile(home / "Config" / "web_settings.ini", settings);
  // "guest:guest-pw" and "anna:s3cret" in base64.
  const std::string guest = "Authorization: Basic Z3Vlc3Q6Z3Vlc3QtcHc=\r\n";
  const std::string anna = "Authorization: Basic YW5uYTpzM2NyZXQ=\r\n";
  EXPECT_EQ(HttpGet(port, "/picker.asp").status, 401);
  const HttpReply redirected = HttpGet(port, "/picker.asp", guest);
  EXPECT_EQ(redirected.status, 302);
  EXPECT_NE(redirected.head.find("Location: /unauthorized.asp\r\n"), std::string::npos) << redirected.head;
  EXPECT_EQ(redirected.body.find("<title>"), std::string::npos);
  const HttpReply unauthorized = HttpGet(port, "/unauthorized.asp", guest);
  EXPECT_EQ(unauthorized.status, 200);
  EXPECT_NE(unauthorized.body.find("<h1>Unauthorized</h1>"), std::string::npos) << unauthorized.body;
  EXPECT_EQ(HttpGet(port, "/picker.asp", anna).body, cases.front().body);
  // The setup window follows the same rule for the guest, from this computer too.
  const HttpReply setup = HttpGet(port, "/kvoMusic/setup", guest);
  EXPECT_EQ(setup.status, 302);
  EXPECT_NE(setup.head.find("Location: /unauthorized.asp\r\n"), std::string::npos) << setup.head;
  EXPECT_EQ(setup.body.find("kvoMusic Configuration Setup"), std::string::npos);
  EXPECT_NE(HttpGet(port, "/kvoMusic/setup", anna).body.find("kvoMusic Configuration Setup"), std::string::npos);
}

}  // namespace
