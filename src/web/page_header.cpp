/*
 * Builds the opening part of each HTML page as one string: the head, the start of the body, the
 * title, logo bar, optional scroller and link section. CustomHeader drives it, appending piece
 * after piece to one text in page order, each risky piece in its own trapped step. What appears
 * depends on the touch-screen flag of the request, on switches in the includes file and on which
 * fragment files exist under the html folder. Weather data comes from the host's weather file and
 * feeds both the logo bar and the scroller's script lines. The returned text leaves the body
 * element open, so the caller's content follows it.
 */
#include "web/page_header.h"

#include <filesystem>

#include "common/cp1252.h"
#include "common/function_ref.h"
#include "common/local_time.h"
#include "common/text.h"
#include "platform/host/host_application.h"
#include "runtime/host_log.h"
#include "web/slide_in_menu.h"

namespace kvo::web {
namespace {

std::string SiteFile(RuntimeState& state, std::string_view relative) {
  return state.settings.gAppPath + "/html/" + std::string(relative);
}

// A key that is absent and one stored empty both come back as "", so callers cannot tell them
// apart and treat both as "not set".
std::string Include(RuntimeState& state, std::string_view key) {
  return state.host.Hs().GetINISetting("header.asp", key, "", kIncludesFile);
}

// Returns the text as stored; each caller converts it for the place it goes to, with HtmlEscape in
// markup and ScriptHtmlText in the scroller's script.
std::string Weather(RuntimeState& state, std::string_view section, std::string_view key) {
  return state.host.Hs().GetINISetting(section, key, "", kWeatherFile);
}

// The touch-screen file, falling back to the plain one; "No File" when neither.
std::string Fragment(RuntimeState& state, RequestContext& r, std::string_view touch_file, std::string_view plain_file) {
  if (r.gTouchScreen) {
    // Only a missing touch file leads to the plain one; a touch file that exists but is empty
    // counts as found and gives an empty fragment.
    const std::string text = FileContents(state, SiteFile(state, touch_file));
    if (text != kNoFile) return text;
  }
  return FileContents(state, SiteFile(state, plain_file));
}

// The general and short date forms: "1/2/2024 3:04:05 PM" and "1/2/2024".
std::string DateText(bool with_time) { return GeneralDateText(LocalNow(), with_time); }

// The host's web page title: from the host's settings on hosts from 1.538 on;
// older hosts kept it in the registry, which this platform does not have.
std::string WebPageTitle(RuntimeState& state, RequestContext& r) {
  if (r.gHSAtLeast1538 == 1) return state.host.Hs().GetINISetting("Settings", "gWebPageTitle", "", "settings.ini");
  return {};
}

// Today's sunrise and sunset as the host gives them.
std::string HostSunrise(RuntimeState& state) { return state.host.Hs().sunrise(); }
std::string HostSunset(RuntimeState& state) { return state.host.Hs().sunset(); }

// Unlike Fragment, this does not fall back: a touch screen without links_touchscreen.htm gets just
// the spacer, not the links of links.htm.
std::string LinkSection(RuntimeState& state, RequestContext& r) {
  std::string text;
  const std::string links =
      FileContents(state, SiteFile(state, r.gTouchScreen ? "links_touchscreen.htm" : "links.htm"));
  if (links != kNoFile) text += links;
  text += r.gTouchScreen ? "<div align=\"center\"> </div>" : " ";
  return text;
}

// The setting has three cases: unset links the logo to the device page, "NONE" in any letter case
// gives a bare image, and other text is taken as the address to link to.
std::string LogoImage(std::string_view link) {
  if (link.empty()) {
    return "<a href=\"/stat\" target=\"_top\"><img alt=\"Link to HomeSeer Devices.\"  width=\"133\" height=\"25\" "
           "src=\"/kesmall.jpg\" border=\"0\"></a>";
  }
  if (EqualsNoCase(link, "NONE")) {
    return "<img alt=\"HomeSeer Logo\" width=\"133\" height=\"25\" src=\"/kesmall.jpg\" border=\"0\">";
  }
  const std::string address = HtmlEscape(link);
  return "<a href=\"" + address + "\" target=\"_top\"><img alt=\"Link to " + address +
         ".\"  width=\"133\" height=\"25\" src=\"/kesmall.jpg\" border=\"0\"></a>";
}

// The logo bar's row and its number of cells.
std::string LogoBar(RuntimeState& state, RequestContext& r, const std::string& sunrise, const std::string& sunset, int& cells) {
  cells = 0;
  std::string bar = "<tr class=\"logobar\">";
  // The switches work by emptiness: a cell is shown while its key is unset, and any stored text,
  // whatever it says, leaves it out. Every cell added must raise `cells`, as the title row above
  // the bar spans that number of columns.
  if (Include(state, "logoShowClock").empty()) {
    bar += "<td><img height=\"25\" src=\"/clock.gif\" alt=\"The time is " + DateText(true) +
           "\" align=\"absmiddle\" border=\"0\"></td>";
    ++cells;
  }
  if (Include(state, "logoShowDate").empty()) {
    bar += "<td>" + DateText(false) + "</td>";
    ++cells;
  }
  if (Include(state, "logoShowTime").empty()) {
    bar += "<td nowrap>" + FileContents(state, SiteFile(state, "javascript/clock.js")) + "</td>";
    ++cells;
  }
  if (Include(state, "logoShowSunrise").empty()) {
    bar += "<td nowrap><img src=\"/sunrise.gif\" height=\"25\" alt=\"Sunrise is at " + HtmlEscape(sunrise) +
           ".\" align=\"absmiddle\" border=\"0\"> <b>Sunrise:</b> " + HtmlEscape(sunrise) + "</td>";
    ++cells;
  }
  if (Include(state, "logoShowSunset").empty()) {
    bar += "<td nowrap><img src=\"/sunset.gif\" height=\"25\" alt=\"Sunset is at " + HtmlEscape(sunset) +
           ".\" align=\"absmiddle\" border=\"0\"> <b>Sunset:</b> " + HtmlEscape(sunset) + "</td>";
    ++cells;
  }
  if (Include(state, "logoShowWeatherManTemp").empty()) {
    const std::string temp = Weather(state, "WeatherCom_CurrentData", "Temp");
    // The temperature is also part of the icon's file name ("72" asks for t72.gif), so without a
    // reading the whole cell is left out.
    if (!temp.empty()) {
      bar += "<td nowrap><b>Temp:</b> <img border=\"0\" align=\"absmiddle\" alt=\"Temperature is " + HtmlEscape(temp) +
             " degrees \" src=\"/weathericons/dewpoint/t" + HtmlEscape(temp) + ".gif\" ></td>";
      ++cells;
    }
  }
  if (Include(state, "logoShowUsername").empty()) {
    // The user cell depends on the security mode too: in a mode other than these two there is no
    // cell and no count, even with the key unset.
    const std::string mode = ToUpperAscii(r.gUseSecurity);
    if (mode == "ENHANCED") {
      bar += "<td nowrap><b>User:</b> " + HtmlEscape(r.gWebUser) + "</td>";
      ++cells;
    } else if (mode == "BASIC") {
      bar += "<td nowrap><b>User:</b> " + HtmlEscape(ToUpperAscii(r.gWebUser)) + "</td>";
      ++cells;
    }
  }
  // The logo cell does not depend on a switch, so `cells` ends at 1 or more. With no keys set, a
  // temperature present and no user cell the count is 7; a user cell makes it 8.
  bar += "<td align=\"right\" colspan=\"1\">" + LogoImage(Include(state, "logoImageLink")) + "</td></tr>";
  ++cells;
  return bar;
}

// The first 215 characters and "..." for a longer forecast.
std::string CutForecast(const std::string& text) {
  // Counting code points instead of bytes keeps a multi-byte character from being split at the
  // cut. A text of 215 characters stays whole; one of 216 becomes 215 and the dots.
  const std::vector<char32_t> characters = Utf8CodePoints(text);
  if (characters.size() <= 215) return text;
  std::string out;
  for (std::size_t i = 0; i < 215; ++i) AppendUtf8(out, characters[i]);
  return out + "...";
}

}  // namespace

std::string RunCustomHeader(RuntimeState& state, RequestContext& r, std::string_view argument) { return CustomHeader(state, r, argument); }

// `argument` holds up to three parts split at ",,": title, body attributes and a marker.
// "Music,,class='a'" gives two parts and the normal style sheet; a third part selects
// styleNoBody.css by being there, its text is not read.
std::string CustomHeader(RuntimeState& state, RequestContext& r, std::string_view argument) {
  std::string out;
  // Each step is trapped by itself, so an error costs the rest of that step only and the header
  // goes on with the next. Text a step had already appended to `out` stays.
  const auto step = [&](FunctionRef<void()> statement) {
    runtime::TrapAndLog(state, " CustomHeader", statement);
  };
  const std::vector<std::string> parts = Split(argument, ",,");
  const std::string title = parts[0].empty() ? " " : parts[0];
  const std::string body_attributes = parts.size() > 1 ? parts[1] : "";
  const bool no_body_style = parts.size() > 2;

  std::string web_title;
  std::string sunrise;
  std::string sunset;
  // The host is asked here, each value in its own step, so that a failed call leaves an empty
  // string. Asked within LogoBar, the same failure would lose the whole bar.
  step([&] { web_title = WebPageTitle(state, r); });
  step([&] { sunrise = HostSunrise(state); });
  step([&] { sunset = HostSunset(state); });

  out += "<html><head><title>" + HtmlEscape(web_title) + " - " + HtmlEscape(title) + "</title>";
  out += std::string("<link rel=\"stylesheet\" type=\"text/css\" href=\"/") +
         (no_body_style ? "kvoMusic/styleNoBody.css" : "kvoMusic/style.css") + "\">";
  out += "<meta HTTP-EQUIV=\"EXPIRES\" CONTENT=\"0\"><meta HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\">";
  step([&] {
    const std::string meta = Fragment(state, r, "meta_touchscreen.htm", "meta.htm");
    if (meta != kNoFile) out += meta;
  });
  step([&] {
    // The menu's items belong in the head, so this has to stay ahead of the closing head tag
    // below; touch screens get no slide-in menu.
    if (ToUpperAscii(r.gUseSlideInMenu) == "YES" && !r.gTouchScreen) out += ssmItems(state, r);
  });
  out += "</head><body " + body_attributes + ">";
  step([&] {
    if (std::filesystem::exists(SiteFile(state, "images/blank.gif"))) {
      out +=
          "<table border=\"0\"><tr><td><a href=\"#pagecontent\"><img src=\"/images/cancel.gif\" height=1 border=0 "
          "width=1 alt=\"Jump to page content.\"></a></td></tr></table>";
    }
  });
  step([&] {
    const std::string head = Fragment(state, r, "head_touchscreen.htm", "head.htm");
    if (head != kNoFile) out += head;
  });

  // Set only after the link section was appended, so the last step writes the links if they were
  // not placed above the title, also when the attempt there failed.
  bool links_written = false;
  step([&] {
    const std::string location = Include(state, "linkslocation");
    if (location == "1" && r.gTouchScreen) {
      out += LinkSection(state, r);
      links_written = true;
    } else if (location.empty()) {
      // An unset key is stored as "1" for later requests; this one still gets its links at the
      // end, since `links_written` stays false.
      state.host.Hs().SaveINISetting("header.asp", "linkslocation", "1", kIncludesFile);
    }
  });

  step([&] {
    if (r.gTouchScreen) {
      // The title "n/a" means no visible title. On other than touch screens it drops the logo bar
      // as well, while the head's title element still carries it.
      if (title != "n/a") out += "<div align=\"center\"><strong>" + HtmlEscape(title) + "</strong></div>";
      return;
    }
    int cells = 0;
    // The bar is built before the title row is written, though it comes below it, because the
    // row's colspan needs the final `cells`.
    const std::string bar = LogoBar(state, r, sunrise, sunset, cells);
    if (title != "n/a" && !bar.empty()) {
      out += "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" summary=\"Logo Bar\">";
      out += "<tr><td colspan=\"" + std::to_string(cells) + "\" class=\"pagetitle\">" + HtmlEscape(title) +
             "</td></tr>" + bar + "</table>";
    }
  });

  step([&] {
    const std::string scroll = Include(state, "usePageScroll");
    if (scroll.empty()) {
      // Storing "0" puts the key into the includes file with the scroller off; only "1" turns it
      // on.
      state.host.Hs().SaveINISetting("header.asp", "usePageScroll", "0", kIncludesFile);
    } else if (scroll == "1") {
      out += PageScroll(state, "Default");
    }
  });
  step([&] {
    if (!links_written) out += LinkSection(state, r);
  });
  out += "<a name=\"pagecontent\"></a>";
  return out;
}

// Gives an empty string for a name other than "Default" or when no lines could be built, so the
// caller can append the result without a check.
std::string PageScroll(RuntimeState& state, std::string_view name) {
  std::string result;
  runtime::TrapAndLog(state, "PageScroll", [&] {
    if (name != "Default") return;
    const std::string lines = PageScrollWeatherman(state);
    if (lines.empty()) return;
    result = ReplaceAll(FileContents(state, SiteFile(state, "javascript/page_scroll.js")),
                        "(******REPLACE_PAGESCROLL******)", lines);
  });
  return result;
}

// Builds script assignments to wcontent, which PageScroll puts in place of the marker in
// page_scroll.js. All readings are taken before the first line is added, so a failed read gives an
// empty result and no scroller instead of half a list.
std::string PageScrollWeatherman(RuntimeState& state) {
  std::string lines;
  runtime::TrapAndLog(state, "PageScrollWeatherman", [&] {
    const auto read = [&](const char* section, const char* key) {
      return ScriptHtmlText(Weather(state, section, key));
    };
    const std::string temp = read("WeatherCom_CurrentData", "Temp");
    const std::string city = read("WeatherCom_CurrentData", "Report_City");
    const std::string condition = read("WeatherCom_CurrentData", "Condition");
    // Only tested for being empty and never written out, hence not passed through ScriptHtmlText
    // like the others.
    const std::string alerts = Weather(state, "WeatherCom_CurrentData", "AlertIDs");
    const std::string high = read("AccuWeather_HighLowData", "High_Temp");
    const std::string low = read("AccuWeather_HighLowData", "Low_Temp");
    // The cut comes before the conversion, so the limit counts the forecast's own characters and
    // cannot fall inside a sequence the conversion produced.
    const std::string forecast0 = ScriptHtmlText(CutForecast(Weather(state, "WeatherCom_ExtForecast", "ExtForecast0")));
    const std::string forecast1 = ScriptHtmlText(CutForecast(Weather(state, "WeatherCom_ExtForecast", "ExtForecast1")));
    std::string style;
    std::string alert_link;
    if (!alerts.empty()) {
      // Single quotes are needed in this markup and the link, as both end up inside double-quoted
      // script strings. With alerts every item turns red and carries the link; without them both
      // texts stay empty.
      style = " style='color: red;' ";
      alert_link = " <a href='/weathericons/weatherstats.asp#alerts'>View Alerts</a> ";
    }
    if (!alerts.empty()) {
      // The alert item takes the last index, 3, so that items 0 to 2 stay without a gap when there
      // are no alerts.
      lines += "wcontent[3]= \"<font class='pagescrolltext' " + style + ">There are Weather Alerts for " + city +
               ".</font> " + alert_link + " \"; ";
    }
    lines += "wcontent[0]= \"<font class='pagescrolltext' " + style + ">" + city + " Currently: " + condition +
             " Temp: " + temp + "&#176;F  Todays High: " + high + "&#176;F   Todays Low: " + low + "&#176;F</font> " +
             alert_link + " \"; ";
    lines += "wcontent[1]= \"<font class='pagescrolltext' " + style + ">Forecast for " + forecast0 + "</font> " +
             alert_link + " \"; ";
    lines += "wcontent[2]= \"<font class='pagescrolltext' " + style + ">Forecast for " + forecast1 + "</font> " +
             alert_link + " \"; ";
  });
  return lines;
}

}  // namespace kvo::web
