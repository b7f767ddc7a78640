#pragma once

// Whom the host's site answers, one rule for every page and route:
// - With the site's login off, only a request whose Host names this computer:
//   a loopback address, "localhost", the computer's own name, or the address
//   the site is bound to or was reached on. A site whose name was made to
//   point at this computer (DNS rebinding) sends its own name as Host, and
//   its pages could otherwise read and use every page of this site.
// - Never a request that changes something when the browser marks it as made
//   by a page of another site: Sec-Fetch-Site other than "same-origin" or
//   "none" (the user's own address bar), or else an Origin (without one, a
//   Referer) that names another origin than the request's Host. A program
//   that is no browser (curl, a device test) sends none of these.
// - The setup window, the host's most sensitive page (it sets the programs
//   the plug-in starts), takes any post as a change, and from another
//   computer only behind the site's login; its guest is sent away
//   (IsSiteGuest).
// With the login on, a request carries the user it was let in as
// (HttpRequest::auth_user); with it off, none.

#include <string>
#include <string_view>

namespace kvo::host {

struct HttpRequest;

class SiteTrust {
 public:
  // `site_address`: the address the site's server is bound to (an address
  // of every interface, or empty, when it is bound to all of them).
  explicit SiteTrust(std::string site_address);

  // Why the site refuses the request, for the host log ("to 127.0.0.1:
  // ..."); the empty text when it may have it. `changes_state`: whether the
  // request changes something. Thread-safe.
  std::string Refusal(const HttpRequest& request, bool changes_state) const;
  // The same for the setup window. Thread-safe.
  std::string SetupRefusal(const HttpRequest& request) const;

 private:
  // True when `name` (a Host header's name, as HostName gives it) names this computer.
  bool NamesThisComputer(const HttpRequest& request, const std::string& name) const;

  std::string computer_name_;  // in small letters; empty when unknown
  std::string site_address_;
};

// True for an address of the loopback network (127.0.0.0/8, ::1, and
// 127.x.x.x mapped into IPv6), written as an address.
bool IsLoopbackAddress(std::string_view address);

// True for the site's guest login ("guest" in any letter case).
bool IsSiteGuest(std::string_view user);

}  // namespace kvo::host
