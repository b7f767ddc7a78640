#include "kvohost/site/refusal_pages.h"

#include "common/text.h"
#include "kvohost/http/canonical_address.h"
#include "kvohost/http/http_message.h"

namespace kvo::host {
namespace {

constexpr const char* kInterface = "/kvoMusic/kvoMusic.asp";

// How the login is turned on, and what it opens: the end of a sentence that
// says what for.
constexpr const char* kTurnTheLoginOn =
    " turn the site's login on: in the host folder's file <code>Config/web_settings.ini</code>, "
    "section <code>[Settings]</code>, set <code>usesecurity=BASIC</code>, and give each person a password with "
    "<code>kvohost --home FOLDER --set-password NAME</code>. With the login on, the site answers under every "
    "name and address of this computer, to those who sign in.</p>\n";

std::string Link(const std::string& url) { return "<a href=\"" + HtmlEscape(url) + "\">" + HtmlEscape(url) + "</a>"; }

// "http://address:port" of the address and port the request reached.
std::string ReachedAt(const HttpRequest& request) {
  return "http://" + UrlHost(CanonicalAddress(request.local_address)) + ":" + std::to_string(request.local_port);
}

std::string NameRefused(const HttpRequest& request, bool changes_state, const std::vector<std::string>& names) {
  const auto host = request.headers.find("Host");
  const std::optional<HostHeader> parsed =
      host == request.headers.end() ? std::nullopt : ParseHostHeader(Trim(host->second));
  const std::string name = parsed ? parsed->name : std::string();
  // The same page at the address, unless it is a change: that one, sent from
  // this page, would be refused again.
  const std::string target = changes_state ? std::string(kInterface) : request.target;
  std::string text = "<p>This house's site does not answer to the name <b>" + HtmlEscape(name) +
                     "</b> while its login is off, so that no other web site can reach it through a name of "
                     "its own.</p>\n<p>Open it at this computer's address: " +
                     Link(ReachedAt(request) + target) + "</p>\n";
  // Names another computer may know ("localhost" names each one itself).
  std::string listed;
  for (const std::string& each : names) {
    if (each.find("localhost") != std::string::npos) continue;
    listed += (listed.empty() ? "<b>" : ", <b>") + HtmlEscape(each) + ":" + std::to_string(request.local_port) + "</b>";
  }
  if (!listed.empty()) text += "<p>Its names work too, where your network knows them: " + listed + ".</p>\n";
  return text + "<p>To use any name," + kTurnTheLoginOn;
}

}  // namespace

std::string RefusalText(const SiteRefusal& refusal, const HttpRequest& request, bool changes_state,
                        const std::vector<std::string>& names) {
  switch (refusal.kind) {
    case SiteRefusal::Kind::kName: return NameRefused(request, changes_state, names);
    case SiteRefusal::Kind::kNotThisSite:
      return std::string(
                 "<p>This change was refused: nothing showed that a page of this house's site asked for it, "
                 "and another web site's page must not play, press or write anything here.</p>\n"
                 "<p>Use the house's own pages: <a href=\"") +
             kInterface +
             "\">the music interface</a> or <a href=\"/hs/devices\">the devices</a>. A program of the house "
             "that is no browser may send the same request; one that sends a browser's User-Agent (as "
             "PowerShell's web commands do) adds the header <code>Origin: " +
             HtmlEscape(OwnOrigin(request)) + "</code>, this site's own address.</p>\n";
    case SiteRefusal::Kind::kSetupFromAfar:
      return "<p>The setup window opens without a login only on the computer that runs the house: open "
             "<code>http://127.0.0.1:" +
             std::to_string(request.local_port) + "/kvoMusic/setup</code> in a browser there.</p>\n" +
             "<p>To open it from a phone or another computer," + kTurnTheLoginOn;
    case SiteRefusal::Kind::kNone: break;
  }
  return {};
}

std::string LoginText() {
  return "<p>This house's site asks for a login: sign in with the name and password the household gave you "
         "(<code>kvohost --home FOLDER --set-password NAME</code> gives a person a password).</p>\n"
         "<p>With the login on, the site answers under every name and address of this computer. It is turned on "
         "by <code>usesecurity=BASIC</code> in section <code>[Settings]</code> of the host folder's "
         "<code>Config/web_settings.ini</code>; without it the site answers only under this computer's own names "
         "and addresses.</p>\n";
}

}  // namespace kvo::host
