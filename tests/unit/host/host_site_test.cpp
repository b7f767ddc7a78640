/*
 * Checks the host's web side without a network connection. A request is filled in by hand, split
 * by DecodeTarget and then read through a PageRequest, which answers for query values, form fields
 * and server variables alike. Response headers are checked in memory, whereas the path test needs
 * real folders on disk, because links have to be resolved.
 */
#include <gtest/gtest.h>

#include "platform/host/server/host_site.h"
#include "platform/host/server/http_message.h"
#include "platform/host/server/page_objects.h"
#include "support/temp_folder.h"

namespace kvo::host {
namespace {

TEST(HttpMessageTest, DecodesTargetsAndForms) {
  HttpRequest request;
  request.target = "/kvoMusic/kvo%20Music.asp?Frame=R2B&ClientAction=play+now&x=%41%zz&flag";
  request.headers["content-type"] = "application/x-www-form-urlencoded; charset=UTF-8";
  request.body = "Playlist=Jazz%20%26%20Blues&frame=ignored";
  request.remote_address = "127.0.0.1";
  // Splits the target at "?". The path is decoded here ("%20" becomes a blank), but the query
  // string keeps its escapes, so an encoded "&" cannot be mistaken for a separator.
  DecodeTarget(request);
  EXPECT_EQ(request.path, "/kvoMusic/kvo Music.asp");
  EXPECT_EQ(request.query_string, "Frame=R2B&ClientAction=play+now&x=%41%zz&flag");

  const PageRequest page(request);
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"frame", "R2B"},                  // names without case; the URL's value before the form's
      {"ClientAction", "play now"},
      {"x", "A%zz"},                     // a bad escape is kept
      {"flag", ""},
      {"Playlist", "Jazz & Blues"},      // posted form fields
      {"missing", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(page.QueryString(c.name), c.value) << c.name;
  EXPECT_EQ(page.ServerVariables("REMOTE_ADDR"), "127.0.0.1");
  // The HTTP_ prefix reads a request header: CONTENT_TYPE finds "content-type".
  EXPECT_EQ(page.ServerVariables("HTTP_CONTENT_TYPE"), "application/x-www-form-urlencoded; charset=UTF-8");
  EXPECT_EQ(page.ServerVariables("AUTH_USER"), "");
  // The slash is escaped as well, and "é" becomes its two UTF-8 bytes.
  EXPECT_EQ(UrlEncode("a b&c/é"), "a%20b%26c%2F%C3%A9");
}

TEST(PageResponseTest, RefusesHeadersThatWouldSplitTheAnswer) {
  PageResponse response;
  response.AddHeader("Refresh", "5");
  response.AddHeader("X-Bad", "a\r\nSet-Cookie: x=1");
  // The header with the line break is dropped whole, not shortened to its first line.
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
  // The text of a path through this link stays below the web folder; only resolving the link shows
  // that it leads out.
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
  // An empty result means refused. The file need not exist: a.jpg is never made, yet its path is
  // allowed.
  for (const Case& c : cases) EXPECT_EQ(!ConfinedPath(root, c.url).empty(), c.allowed) << c.url;
  EXPECT_EQ(ConfinedPath(root, "/kvoMusic/a.jpg"), std::filesystem::weakly_canonical(root / "kvoMusic" / "a.jpg"));
}

}  // namespace
}  // namespace kvo::host
