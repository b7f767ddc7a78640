/*
 * Checks the page header that CustomHeader builds, by searching its HTML for pieces of text. The
 * tests prepare site files under the html folder, ini settings or fields of the request context,
 * then call CustomHeader with one string whose items are separated by double commas, the title
 * first. Several tests change settings between calls, so a call has to work from the values saved
 * just before it.
 */
#include <gtest/gtest.h>

#include "support/files.h"
#include "web/page_header.h"
#include "web_fixture.h"

namespace kvo::web {
namespace {

class HeaderTest : public WebFixture {
 protected:
  HeaderTest() { r_.gRequest = &request_; }

  void SiteFile(const std::string& relative, const std::string& text) {
    test::WriteFile(home_ / "html" / relative, text);
  }
  std::string Include(const std::string& key) { return Host().GetINISetting("header.asp", key, "<none>", "includes.ini"); }
  void SetInclude(const std::string& key, const std::string& value) {
    Host().SaveINISetting("header.asp", key, value, "includes.ini");
  }
  void Weather(const std::string& section, const std::string& key, const std::string& value) {
    Host().SaveINISetting(section, key, value, "WeatherData.ini");
  }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// Neither key is set beforehand, so the values read back were written by the first call. With
// usePageScroll at 0 the script stays out of the page although its file exists, and "nostyle" as
// the third item selects styleNoBody.css.
TEST_F(HeaderTest, AFreshSiteWritesTheMissingKeysBackAndPutsTheLinksAtTheBottom) {
  SiteFile("links.htm", "<a href='/x'>X</a>");
  SiteFile("links_touchscreen.htm", "<a href='/t'>T</a>");
  SiteFile("javascript/page_scroll.js", "SCROLL(******REPLACE_PAGESCROLL******)");
  const std::string first = CustomHeader(state_, r_, "kvoMusic Now Playing,,onLoad='x()',,nostyle");
  EXPECT_EQ(Include("linkslocation"), "1");
  EXPECT_EQ(Include("usePageScroll"), "0");
  EXPECT_EQ(first.find("SCROLL"), std::string::npos);
  EXPECT_NE(first.find("kvoMusic/styleNoBody.css"), std::string::npos);
  EXPECT_NE(first.find("<body onLoad='x()'>"), std::string::npos);
  const auto links = first.find("<a href='/x'>X</a> <a name=\"pagecontent\"></a>");
  EXPECT_NE(links, std::string::npos);
  // A missing logo bar would make find return npos, the largest value, and fail this comparison,
  // so it also proves that the bar is there.
  EXPECT_GT(links, first.find("summary=\"Logo Bar\""));

  // From the second request on a touch screen gets the links at the top.
  r_.gTouchScreen = true;
  const std::string touch = CustomHeader(state_, r_, "kvoMusic Now Playing,,x");
  const auto touch_links = touch.find("<a href='/t'>T</a><div align=\"center\"> </div>");
  EXPECT_NE(touch_links, std::string::npos);
  EXPECT_LT(touch_links, touch.find("<div align=\"center\"><strong>kvoMusic Now Playing</strong></div>"));
  EXPECT_EQ(touch.find("Logo Bar"), std::string::npos);
  EXPECT_NE(touch.find("kvoMusic/style.css"), std::string::npos);
}

// Only the head has a touch version here: meta.htm must be used as it is, while
// head_touchscreen.htm wins over head.htm.
TEST_F(HeaderTest, TouchScreenFilesFallBackToThePlainOnes) {
  SiteFile("meta.htm", "<meta name='plain'>");
  SiteFile("head_touchscreen.htm", "<div>touch head</div>");
  SiteFile("head.htm", "<div>plain head</div>");
  r_.gTouchScreen = true;
  r_.gUseSlideInMenu = "yes";
  const std::string header = CustomHeader(state_, r_, "T,,");
  EXPECT_NE(header.find("<meta name='plain'>"), std::string::npos);
  EXPECT_NE(header.find("touch head"), std::string::npos);
  EXPECT_EQ(header.find("plain head"), std::string::npos);
  EXPECT_EQ(header.find("ssmItems"), std::string::npos);
}

// The title's colspan shrinks as optional cells drop out: 8 with a user, a temperature, the clock
// and the date, 6 once security is NONE and Temp is empty, and 4 with the clock and date off as
// well. The user name must appear in capitals and HTML-escaped.
TEST_F(HeaderTest, LogoBarCellsFollowTheSecurityModeAndTheTemperature) {
  Weather("WeatherCom_CurrentData", "Temp", "72");
  r_.gUseSecurity = "BASIC";
  r_.gWebUser = "anna<script>";
  const std::string eight = CustomHeader(state_, r_, "Music,,");
  EXPECT_NE(eight.find("colspan=\"8\" class=\"pagetitle\">Music</td>"), std::string::npos);
  EXPECT_NE(eight.find("<b>User:</b> ANNA&lt;SCRIPT&gt;</td>"), std::string::npos);
  EXPECT_NE(eight.find("src=\"/weathericons/dewpoint/t72.gif\""), std::string::npos);

  Weather("WeatherCom_CurrentData", "Temp", "");
  r_.gUseSecurity = "NONE";
  EXPECT_NE(CustomHeader(state_, r_, "Music,,").find("colspan=\"6\""), std::string::npos);

  SetInclude("logoShowClock", "no");
  SetInclude("logoShowDate", "no");
  const std::string four = CustomHeader(state_, r_, "Music,,");
  EXPECT_NE(four.find("colspan=\"4\""), std::string::npos);
  EXPECT_NE(four.find("<td nowrap>No File</td>"), std::string::npos);  // no clock script
}

TEST_F(HeaderTest, LogoImageLinks) {
  struct Case {
    std::string link, expected;
  } cases[] = {
      {"", "<a href=\"/stat\" target=\"_top\"><img alt=\"Link to HomeSeer Devices.\""},
      {"none", "<td align=\"right\" colspan=\"1\"><img alt=\"HomeSeer Logo\""},
      {"/home?a=1&b=2", "<a href=\"/home?a=1&amp;b=2\" target=\"_top\"><img alt=\"Link to /home?a=1&amp;b=2.\""},
  };
  // An empty setting gives the /stat link, "none" leaves the image without an anchor, and another
  // value becomes the link itself, with its ampersand escaped in both the address and the alt
  // text.
  for (const Case& c : cases) {
    SetInclude("logoImageLink", c.link);
    EXPECT_NE(CustomHeader(state_, r_, "Music,,").find(c.expected), std::string::npos) << c.link;
  }
}

TEST_F(HeaderTest, WeatherScrollWithAlertsAndALongForecast) {
  SetInclude("usePageScroll", "1");
  SiteFile("javascript/page_scroll.js", "<script>(******REPLACE_PAGESCROLL******)</script>");
  // The city name carries quotes and a tag because it ends up inside a quoted script string, which
  // an unescaped quote would end early.
  Weather("WeatherCom_CurrentData", "Report_City", "Springfield \"<b>\"");
  Weather("WeatherCom_CurrentData", "AlertIDs", "17");
  // Longer than the scroller shows: of these 300 characters 215 remain, followed by three dots.
  Weather("WeatherCom_ExtForecast", "ExtForecast0", std::string(300, 'x'));
  const std::string header = CustomHeader(state_, r_, "Music,,");
  const auto alerts = header.find(
      "wcontent[3]= \"<font class='pagescrolltext'  style='color: red;' >There are "
      "Weather Alerts for Springfield &quot;&lt;b&gt;&quot;.</font>  <a href='/weathericons/"
      "weatherstats.asp#alerts'>View Alerts</a>  \"; ");
  EXPECT_NE(alerts, std::string::npos);
  EXPECT_LT(alerts, header.find("wcontent[0]"));
  // An alert turns four entries red, not just the one that announces it.
  EXPECT_EQ(Count(header, "style='color: red;'"), 4u);
  EXPECT_NE(header.find(">Forecast for " + std::string(215, 'x') + "...</font>"), std::string::npos);
}

TEST_F(HeaderTest, WebPageTitleFromTheHostSettingsOnNewerHosts) {
  Host().SaveINISetting("Settings", "gWebPageTitle", "My House", "settings.ini");
  r_.gHSAtLeast1538 = 1;
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the page begins with this text.
  EXPECT_EQ(CustomHeader(state_, r_, "Music").rfind("<html><head><title>My House - Music</title>", 0), 0u);
  r_.gHSAtLeast1538 = 0;
  EXPECT_EQ(CustomHeader(state_, r_, ",,").rfind("<html><head><title> -  </title>", 0), 0u);
}

}  // namespace
}  // namespace kvo::web
