#pragma once

// Whom the host's site answers, one rule for every page and route:
// - With the site's login off, only a request whose Host names this computer
//   where the request arrived: a loopback address, "localhost", the address
//   the site is bound to or was reached on, or a name of the computer
//   (computer_names.h: its own names anywhere, a name the hosts file maps
//   to a loopback address only on a loopback connection, one it maps to
//   another address only at that address). A site whose name was made to
//   point at this computer (DNS rebinding) sends its own name as Host, and
//   its pages could otherwise read and use every page of this site.
// - A request that changes something, when a browser made it, only when the
//   browser says it comes from a page of this site: its Sec-Fetch-Site is
//   "same-origin" or "none" (the user's own address bar), or its Origin or
//   Referer is this site's origin (scheme, name and port of the request's
//   Host); and never when one of them names another. A browser sends no
//   Sec-Fetch-Site to a site it reaches over plain http at a network
//   address, no Origin with an image or a navigation, and no Referer from a
//   page that asks for none: such a request carries no sign of where it
//   comes from and is refused. A program that is no browser (curl, a
//   device's script) sends none of these and is let through; one that sends
//   a browser's User-Agent (PowerShell's web commands do) adds an Origin
//   naming this site's own address.
// - The setup window, the host's most sensitive page (it sets the programs
//   the plug-in starts), takes any post as a change, and is answered to
//   another computer only behind the site's login; its guest is sent away
//   (IsSiteGuest, platform/host/web_request.h).
// With the login on, a request carries the user it was let in as
// (HttpRequest::auth_user); with it off, none.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::host {

class ComputerNames;
struct HttpRequest;

// Why the site refuses a request; none when it may have it.
struct SiteRefusal {
  enum class Kind {
    kNone,
    kName,          // its Host names another computer, and the login is off
    kNotThisSite,   // a change a browser made without this site's page behind it
    kSetupFromAfar  // the setup window from another computer without the login
  };
  Kind kind = Kind::kNone;
  std::string reason;  // for the host log ("to 127.0.0.1: ...")

  explicit operator bool() const noexcept { return kind != Kind::kNone; }
};

class SiteTrust {
 public:
  // `site_address`: the address the site's server is bound to (an address
  // of every interface, or empty, when it is bound to all of them);
  // `names`: the names of this computer.
  SiteTrust(std::string site_address, std::shared_ptr<const ComputerNames> names);

  // Why the site refuses the request; `changes_state`: whether the request
  // changes something. Thread-safe.
  SiteRefusal Refusal(const HttpRequest& request, bool changes_state) const;
  // The same for the setup window, which this computer alone may have
  // without the login. Thread-safe.
  SiteRefusal SetupRefusal(const HttpRequest& request, bool changes_state) const;

  // The computer's own names, which it answers under at every address
  // (ComputerNames::OwnNames). Thread-safe.
  std::vector<std::string> OwnNames() const;

 private:
  // True when `name` (a Host header's name, as ParseHostHeader gives it)
  // names this computer where the request arrived.
  bool NamesThisComputer(const HttpRequest& request, const std::string& name) const;

  std::shared_ptr<const ComputerNames> names_;
  std::string site_address_;
};

// Why the change the request carries is not one of this site's pages ("a
// page of another site made it (Referer http://evil.example/)", "a browser
// made it without ..."); the empty text when a page of this site made it or
// no browser did (see above).
std::string NotThisSitesChange(const HttpRequest& request);

// The origin of the site the request was sent to, by its Host header
// ("http://name:port", the port left out when it is 80); empty without one.
std::string OwnOrigin(const HttpRequest& request);

// True when a browser made the request: it carries what browsers send with
// every request and programs do not (a browser's User-Agent "Mozilla/...",
// Sec-Fetch-Site, -Dest or -User, Upgrade-Insecure-Requests, an Origin or a
// Referer).
bool MadeByABrowser(const HttpRequest& request);

}  // namespace kvo::host
