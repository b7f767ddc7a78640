/*
 * Turns a web request into an answer in a fixed order: Handle settles the login, then Dispatch
 * finds the route, works out whether the request would change something, asks the trust rule, and
 * only then calls the route's handler or serves a file. The handlers read devices and menus from
 * the LocalHost or pass commands to the plug-in, and answer with a page, JSON or a redirect. The
 * constant route table also serves FormLimit and IsPlainFileRequest, so a new route takes effect
 * there too. An exception on the way ends in Handle as a 500 page.
 */
#include "kvohost/site/host_site.h"

#include <algorithm>
#include <cstdio>

#include "common/log_text.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/vb.h"
#include "kvohost/site/computer_names.h"
#include "kvohost/site/page_objects.h"
#include "kvohost/site/refusal_pages.h"
#include "kvohost/site/server_page.h"
#include "kvohost/site/site_answers.h"
#include "kvohost/site/site_login.h"
#include "kvohost/site/site_trust.h"
#include "kvohost/site/static_files.h"
#include "platform/host/host_plugin.h"
#include "platform/host/local_host.h"
#include "platform/host/web_request.h"

namespace kvo::host {
namespace {

constexpr std::string_view kPluginPage = "/kvoMusic/kvoMusic.asp";
// What a refusal's log line quotes of the path: enough to tell the route.
constexpr std::size_t kQuotedPath = 200;

// A page without the site's links at its foot: for a page that tells why
// the site does not answer, where they would not be answered either.
HttpAnswer PageWithoutLinks(std::string_view title, std::string_view body) {
  // The body goes in as it stands, so a caller passes finished HTML with its texts already
  // escaped.
  HttpAnswer answer;
  answer.body = std::string(kSiteDocumentStart) + SitePageTop(title) + std::string(body) + "</body></html>\n";
  return answer;
}

}  // namespace

HttpAnswer LoginRequired() {
  HttpAnswer answer = PageWithoutLinks("401 Unauthorized", LoginText());
  answer.status = 401;
  answer.headers.emplace_back("WWW-Authenticate",
                              std::string("Basic realm=\"") + kLoginRealm + "\", charset=\"UTF-8\"");
  // Added here because Handle returns this answer directly, before the line that adds the rule to
  // its other answers.
  AddFrameRule(answer);
  return answer;
}

namespace {

std::string Query(const HttpRequest& request, std::string_view name) { return PageRequest(request).QueryString(name); }

// True also for a name given without a value: "text=" counts as present. The handlers use it to
// tell a parameter left out, which gets a default or a 400, from an empty one.
bool HasQuery(const HttpRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.query) {
    if (EqualsNoCase(key, name)) return true;
  }
  return false;
}

// Returns the text as a JSON string with its quotes. Bytes from 0x80 up pass unchanged, so the
// result is UTF-8 only when the text is.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a byte of a UTF-8 letter is negative and would pass the test below
    // 0x20; as unsigned it stays 128 or more.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", byte);
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  // JSON has no way to write NaN (the one value unequal to itself) or the infinities, and one of
  // them would make the whole document unreadable to a parser.
  if (value != value || value == 1.0 / 0.0 || value == -1.0 / 0.0) return "null";
  return NumberText(value);
}

// A field the device does not have reads as empty text; find is used so that asking never adds it
// to the record.
std::string Field(const DeviceRecord& device, const char* name) {
  const auto found = device.fields.find(name);
  return found == device.fields.end() ? std::string() : ToText(found->second);
}

// A status other than 2 and 3 shows as its number, 17 as "17". Only the HTML table uses these
// words; the JSON list gives the number.
std::string StatusText(std::int32_t status) {
  if (status == 2) return "On";
  if (status == 3) return "Off";
  return std::to_string(status);
}

}  // namespace

// The host must outlive the site, which keeps a reference to it, and the plug-in is not owned.
// Names made here are const and so never started: they know the host name and the hosts file, but
// ask no resolver.
HostSite::HostSite(LocalHost& host, HostPlugin* plugin, std::shared_ptr<const ComputerNames> names)
    : host_(host),
      plugin_(plugin),
      web_root_(host.Home() / "html"),
      trust_(host.GetINISetting("Settings", "svrip", "", "settings.ini"),
             names ? std::move(names) : std::make_shared<const ComputerNames>()) {}

HttpAnswer HostSite::Handle(const HttpRequest& request) noexcept {
  HttpAnswer answer;
  try {
    // A request whose login was checked before it came here is not asked again and keeps the
    // auth_user it came with.
    if (!request.login_checked && SiteAsksForLogin(host_)) {
      const auto header = request.headers.find("Authorization");
      const auto user = header == request.headers.end() ? std::nullopt : CheckBasicLogin(host_, header->second);
      if (!user) return LoginRequired();
      // The request is const, so the user is set on a copy, which is what the handlers then see.
      HttpRequest signed_in = request;
      signed_in.auth_user = *user;
      answer = Dispatch(signed_in);
    } else {
      answer = Dispatch(request);
    }
  } catch (const std::exception& error) {
    host_.writelog("Host", "Web request " + request.path + " failed: " + error.what());
    answer = ErrorPage(500, "Internal Server Error");
  } catch (...) {
    answer = ErrorPage(500, "Internal Server Error");
  }
  AddFrameRule(answer);
  return answer;
}

bool HostSite::ServesWithoutHost(const HttpRequest& request) const {
  // The trust rule is asked with false because a plain file has no route, and WouldChange says no
  // for those.
  return IsPlainFileRequest(request) && !trust_.Refusal(request, false);
}

// The site's routes. What a route's requests change decides who may make
// them (site_trust.h): a route that carries anything out is put here with
// what it changes.
const std::array<HostSite::Route, 11> HostSite::kRoutes{{
    {kPluginPage, Changes::kAsPluginSays, kShortFormLimit, &HostSite::PluginPage},
    {"/kvoMusic/setup", Changes::kWhenPosted, std::nullopt, &HostSite::SetupPage, Guard::kThisComputer},
    {"/hs/devices", Changes::kNothing, kShortFormLimit, &HostSite::DevicesPage},
    {"/stat", Changes::kNothing, kShortFormLimit, &HostSite::DevicesPage},
    {"/hs/devices.json", Changes::kNothing, kShortFormLimit, &HostSite::DevicesJson},
    {"/hs/setio", Changes::kAlways, kShortFormLimit, &HostSite::SetIO},
    {"/hs/button", Changes::kAlways, kShortFormLimit, &HostSite::Button},
    {"/hs/menu", Changes::kNothing, kShortFormLimit, &HostSite::MenuPage},
    {"/hs/menu/select", Changes::kAlways, kShortFormLimit, &HostSite::MenuSelect},
    {"/hs/voice", Changes::kAlways, kShortFormLimit, &HostSite::Voice},
    {"/hs/writelog", Changes::kAlways, kShortFormLimit, &HostSite::WriteLog},
}};

// Compares the whole path, so the order of the table does not matter: "/hs/menu" does not catch
// "/hs/menu/select", and "/hs/menu/" is no route. The pointer is into the constant table and stays
// valid.
const HostSite::Route* HostSite::RouteOf(std::string_view path) noexcept {
  for (const Route& route : Routes()) {
    if (EqualsNoCase(route.path, path)) return &route;
  }
  return nullptr;
}

namespace {

bool IsServedMethod(const HttpRequest& request) {
  return request.method == "GET" || request.method == "POST" || request.method == "HEAD";
}

// Sets no frame rule itself; Handle adds it to what Dispatch returns.
HttpAnswer Refused(const SiteRefusal& refusal, const HttpRequest& request, bool changes_state,
                   const std::vector<std::string>& names) {
  const std::string text = RefusalText(refusal, request, changes_state, names);
  HttpAnswer answer =
      refusal.kind == SiteRefusal::Kind::kName ? PageWithoutLinks("403 Forbidden", text)
                                               : SitePage("403 Forbidden", text);
  answer.status = 403;
  return answer;
}

// The answer to a HEAD of what its GET would carry out.
HttpAnswer NotCarriedOut() {
  HttpAnswer answer = ErrorPage(405, "Method Not Allowed");
  answer.headers.emplace_back("Allow", "GET, POST");
  return answer;
}

}  // namespace

std::optional<std::uint64_t> FormLimit(std::string_view target) {
  // Cut at the "?" before decoding, so that an escaped "%3F" stays part of the path. Without a "?"
  // find gives npos and the whole target is kept.
  std::string_view path = target.substr(0, target.find('?'));
  // Decoded only when it holds an escape: a path without one reads the same.
  std::string decoded;
  // "/hs/set%69o" becomes "/hs/setio" and gets that route's 65536 bytes. The decoded text is
  // declared outside this block because path goes on pointing into it.
  if (path.find('%') != std::string_view::npos) {
    decoded = UrlDecode(path, false);
    path = decoded;
  }
  const HostSite::Route* route = HostSite::RouteOf(path);
  // The setup route also gives nullopt: its own entry leaves the limit to the server.
  return route == nullptr ? std::nullopt : route->form_limit;
}

bool IsPlainFileRequest(const HttpRequest& request) {
  // "/pics/lamp.png" passes; "/" has no extension and goes to the host. The method is not limited
  // to reading ones: a POST to a file passes too.
  if (!IsServedMethod(request) || HostSite::RouteOf(request.path) != nullptr) return false;
  // A folder (whose index may be a page) and a page the host runs are the host's.
  return !FileExtension(request.path).empty() && !IsServerPage(request.path);
}

// Judges the request as if it were carried out, so a HEAD of a kAlways route counts as a change
// here; Dispatch takes the method into account afterwards.
bool HostSite::WouldChange(const Route* route, const HttpRequest& request) {
  if (route == nullptr) return false;
  switch (route->changes) {
    case Changes::kNothing: return false;
    case Changes::kAlways: return true;
    case Changes::kWhenPosted: return request.method == "POST";
    // Runs before the trust rule has decided, so the plug-in is asked even for requests that are
    // then refused: its answer must not itself change anything.
    case Changes::kAsPluginSays: return plugin_ == nullptr || plugin_->CorvaneAspChangesState(PageRequest(request));
  }
  // Reached only with a value outside the enum, which then counts as a change, the stricter case.
  return true;
}

// The order matters: the trust rule needs to know whether anything changes, and no handler may run
// before it has answered.
HttpAnswer HostSite::Dispatch(const HttpRequest& request) {
  if (!IsServedMethod(request)) return ErrorPage(405, "Method Not Allowed");
  const Route* route = RouteOf(request.path);
  const bool would_change = WouldChange(route, request);
  // A HEAD carries nothing out, whoever asks.
  const bool changes_state = would_change && request.method != "HEAD";
  const bool setup = route != nullptr && route->guard == Guard::kThisComputer;
  // The refusal is tested as a condition: when it holds one, the request is logged and answered
  // with 403 here.
  if (const SiteRefusal refusal =
          setup ? trust_.SetupRefusal(request, changes_state) : trust_.Refusal(request, changes_state)) {
    if (setup) {
      host_.LogRefusal("Setup page refused", request.remote_address, refusal.reason);
    } else {
      host_.LogRefusal("Web request refused", request.remote_address,
                       "for " + CutForLog(request.path, kQuotedPath) + " " + refusal.reason);
    }
    return Refused(refusal, request, changes_state, trust_.OwnNames());
  }
  // Comes after the trust rule, so a refused HEAD gets 403. A HEAD of /hs/setio that is let
  // through has would_change true and changes_state false, and ends here with 405 instead of
  // running SetIO.
  if (would_change && !changes_state) return NotCarriedOut();
  if (route == nullptr) return ServeFile(web_root_, request);
  // Only a request that may be carried out gets here, or a HEAD whose GET would change nothing.
  return (this->*route->handler)(request);
}

HttpAnswer HostSite::PluginPage(const HttpRequest& request) {
  if (plugin_ == nullptr) return ErrorPage(503, "No plug-in loaded");
  PageRequest page_request(request);
  PageResponse page_response;
  // The plug-in fills page_response during this call, so its content type and headers are read
  // only afterwards.
  const Variant text = plugin_->CorvaneAsp(page_request, page_response);
  HttpAnswer answer;
  answer.body = ToText(text);
  if (!page_response.ContentType().empty()) answer.content_type = page_response.ContentType();
  // Replaces the whole header list, so anything of the site's own must be added after it.
  answer.headers = page_response.Headers();
  // Asked again each time it is shown, unless the page says how it is kept.
  const bool kept_as_said = std::any_of(answer.headers.begin(), answer.headers.end(),
                                        [](const auto& header) { return EqualsNoCase(header.first, "Cache-Control"); });
  if (!kept_as_said) answer.headers.emplace_back("Cache-Control", "no-cache");
  return answer;
}

// The setup window changes the plug-in's settings (among them the programs
// the plug-in starts): see site_trust.h for who may have it.
HttpAnswer HostSite::SetupPage(const HttpRequest& request) {
  if (plugin_ == nullptr) return ErrorPage(503, "No plug-in loaded");
  // Stands before the plug-in is called, so a guest can neither see the window nor post it.
  if (IsSiteGuest(request.auth_user)) return Redirect("/unauthorized.asp", 302);
  PageRequest page_request(request);
  PageResponse page_response;
  HttpAnswer answer;
  answer.body = plugin_->SetupPage(page_request, page_response);
  // An empty text means the plug-in has no setup page; the headers it may have set are dropped
  // with it.
  if (answer.body.empty()) return ErrorPage(404, "Not Found");
  if (!page_response.ContentType().empty()) answer.content_type = page_response.ContentType();
  answer.headers = page_response.Headers();
  // Added whatever the plug-in's headers say, unlike in PluginPage, so that the settings shown are
  // not kept in a cache.
  answer.headers.emplace_back("Cache-Control", "no-store");
  return answer;
}

HttpAnswer HostSite::DevicesPage(const HttpRequest& /*request*/) {
  std::string body =
      "<table border=\"1\">\n<tr><th>Name</th><th>Code</th><th>String</th><th>Status</th>"
      "<th>Value</th><th>Buttons</th><th>Values</th></tr>\n";
  for (const DeviceRecord& device : host_.Tables().Devices()) {
    const std::string code = device.Code();
    // Location "Kitchen" and name "Lamp" show as "Kitchen Lamp"; without a location there is no
    // leading space.
    std::string name = Field(device, "location");
    if (!name.empty()) name += " ";
    name += Field(device, "Name");
    body += "<tr><td>" + HtmlEscape(name) + "</td><td>" + HtmlEscape(code) + "</td><td>" + HtmlEscape(device.string) +
            "</td><td>" + HtmlEscape(StatusText(device.status)) + "</td><td>" + HtmlEscape(NumberText(device.value)) +
            "</td><td>";
    for (const ButtonDefinition& button : ParseButtons(Field(device, "Buttons"))) {
      // Two layers, in this order: UrlEncode keeps a command such as "A&B" one query value, which
      // would otherwise end at "A", and HtmlEscape then makes the result fit for the attribute.
      body += "<a href=\"/hs/button?text=" + HtmlEscape(UrlEncode(button.command)) + "\">" +
              HtmlEscape(button.command) + "</a> ";
    }
    body += "</td><td>";
    // SetIO answers 400 to a code of fewer than two characters, so a device without a code gets no
    // links.
    if (!code.empty()) {
      for (const auto& [value_name, value] : device.value_names) {
        body += "<a href=\"/hs/setio?dc=" + HtmlEscape(UrlEncode(code)) + "&amp;cmd=19&amp;value=" +
                HtmlEscape(UrlEncode(NumberText(value))) + "\">" + HtmlEscape(value_name) + "</a> ";
      }
    }
    body += "</td></tr>\n";
  }
  body += "</table>\n";
  return SitePage("Devices", body);
}

HttpAnswer HostSite::DevicesJson(const HttpRequest& /*request*/) {
  std::string json = "[";
  bool first = true;
  for (const DeviceRecord& device : host_.Tables().Devices()) {
    // The separator goes before each device but the first, so there is no trailing comma, and an
    // empty list is still valid JSON: "[", a line break, "]".
    json += first ? "\n" : ",\n";
    first = false;
    json += "{\"ref\":" + std::to_string(device.ref) + ",\"code\":" + JsonString(device.Code()) +
            ",\"name\":" + JsonString(Field(device, "Name")) +
            ",\"location\":" + JsonString(Field(device, "location")) +
            ",\"interface\":" + JsonString(Field(device, "interface")) + ",\"string\":" + JsonString(device.string) +
            ",\"status\":" + std::to_string(device.status) + ",\"value\":" + JsonNumber(device.value) +
            ",\"last_change\":" + JsonNumber(device.last_change) + ",\"buttons\":[";
    bool first_button = true;
    for (const ButtonDefinition& button : ParseButtons(Field(device, "Buttons"))) {
      json += first_button ? "" : ",";
      first_button = false;
      json += "{\"owner\":" + JsonString(button.owner) + ",\"command\":" + JsonString(button.command) + "}";
    }
    json += "],\"values\":[";
    bool first_value = true;
    for (const auto& [value_name, value] : device.value_names) {
      json += first_value ? "" : ",";
      first_value = false;
      json += "{\"name\":" + JsonString(value_name) + ",\"value\":" + JsonNumber(value) + "}";
    }
    json += "]}";
  }
  json += "\n]\n";
  HttpAnswer answer;
  answer.content_type = "application/json";
  answer.body = std::move(json);
  return answer;
}

// Example: dc=M3&cmd=19&value=2 calls the plug-in with "M", "3", 19 and 2; dc=M3 alone gives
// command 19 with value 0.
HttpAnswer HostSite::SetIO(const HttpRequest& request) {
  if (plugin_ == nullptr) return ErrorPage(503, "No plug-in loaded");
  const std::string code = Query(request, "dc");
  const std::string command = HasQuery(request, "cmd") ? Query(request, "cmd") : "19";
  const std::string value = HasQuery(request, "value") ? Query(request, "value") : "0";
  // The length test makes sure that both parts of the code, its first character and the rest, hold
  // something when it is split below.
  if (code.size() < 2 || !IsNumeric(command) || !IsNumeric(value)) return ErrorPage(400, "Bad Request");
  std::int16_t command_number = 0;
  std::int16_t brightness = 0;
  // Text can be numeric and still not fit 16 bits, as 40000 does not (the most is 32767). What the
  // conversion throws is the request's mistake and gives 400; uncaught it would reach Handle and
  // give 500.
  try {
    command_number = ToInteger(Variant(command));
    brightness = ToInteger(Variant(value));
  } catch (const std::exception&) {
    return ErrorPage(400, "Bad Request");
  }
  plugin_->SetIO(Variant(), code.substr(0, 1), code.substr(1), command_number, brightness, 0, 0);
  // Leaves the browser on the list, so reloading the page does not send the command again.
  return Redirect("/hs/devices");
}

HttpAnswer HostSite::Button(const HttpRequest& request) {
  if (plugin_ == nullptr) return ErrorPage(503, "No plug-in loaded");
  if (!HasQuery(request, "text")) return ErrorPage(400, "Bad Request");
  // An empty text is passed on as well; only a missing one was turned away.
  plugin_->ButtonPress(Variant(Query(request, "text")));
  return Redirect("/hs/devices");
}

HttpAnswer HostSite::MenuPage(const HttpRequest& /*request*/) {
  std::string body = "<ul>\n";
  for (const LocalHost::MenuEntry& entry : host_.Menus()) {
    // The link carries the entry's text alone, which MenuSelect hands to SelectMenu; the plug-in's
    // name is only shown.
    body += "<li>" + HtmlEscape(entry.plugin) +
            ": <a href=\"/hs/menu/select?text=" + HtmlEscape(UrlEncode(entry.text)) +
            "\">" + HtmlEscape(entry.text) + "</a></li>\n";
  }
  body += "</ul>\n";
  return SitePage("Menu", body);
}

HttpAnswer HostSite::MenuSelect(const HttpRequest& request) {
  if (plugin_ == nullptr) return ErrorPage(503, "No plug-in loaded");
  if (!HasQuery(request, "text")) return ErrorPage(400, "Bad Request");
  // A plug-in answering with a path of the site takes the browser there.
  const std::string target = ToText(plugin_->SelectMenu(Variant(Query(request, "text"))));
  // Each rfind from position 0 tests a prefix. "/kvoMusic/setup" is followed; an empty answer,
  // plain text, or "//name/page", which a browser takes for another host, leads back to the menu.
  return Redirect(target.rfind('/', 0) == 0 && target.rfind("//", 0) != 0 ? target : "/hs/menu");
}

// Needs no plug-in loaded here: the phrase goes to the host. It is shown back escaped, since it
// comes from the request.
HttpAnswer HostSite::Voice(const HttpRequest& request) {
  if (!HasQuery(request, "text")) return ErrorPage(400, "Bad Request");
  host_.VoiceCommand(Query(request, "text"));
  return SitePage("Voice command", "<p>" + HtmlEscape(Query(request, "text")) + "</p>\n");
}

// Only the source is required; without a message the line is still written.
HttpAnswer HostSite::WriteLog(const HttpRequest& request) {
  if (!HasQuery(request, "source")) return ErrorPage(400, "Bad Request");
  host_.writelog(Query(request, "source"), Query(request, "message"));
  return SitePage("Log", "<p>Written.</p>\n");
}

}  // namespace kvo::host
