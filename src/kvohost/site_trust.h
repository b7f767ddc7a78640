#pragma once

// Who may have the setup window, the host's most sensitive page (it sets the
// programs the plug-in starts):
// - never a post made by a page of another site: one whose Origin header
//   (without one, its Referer) names another site than the request's Host;
// - a request from a loopback address whose Host names this computer (a
//   loopback address, "localhost", the computer's own name, or an address
//   the host is configured for). A site whose name was made to point at this
//   computer (DNS rebinding) sends its own name as Host: not trusted so;
// - any other request only behind the site's login.
// The site's guest is sent to /unauthorized.asp, as the site's pages send it.

#include <string>
#include <string_view>

namespace kvo::host {

class LocalHost;
struct HttpRequest;

// Why the window is refused to this request, for the host log ("to
// 127.0.0.1: ..."); the empty text when the request may have it. Host thread.
std::string SetupRefusal(LocalHost& host, const HttpRequest& request);

// True for an address of the loopback network (127.0.0.0/8, ::1, and
// 127.x.x.x mapped into IPv6), written as an address.
bool IsLoopbackAddress(std::string_view address);

// True for the site's guest login ("guest" in any letter case).
bool IsSiteGuest(std::string_view user);

}  // namespace kvo::host
