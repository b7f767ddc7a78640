#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "kvohost/http_message.h"
#include "kvohost/site_trust.h"

namespace kvo::host {

class HostPlugin;
class LocalHost;

// The host's web site, answered on the host thread:
//   /kvoMusic/kvoMusic.asp        the plug-in's page (CorvaneAsp)
//   /hs/devices, /hs/devices.json the device list with buttons and values
//   /stat                         the device list, as the host's status page
//   /hs/setio?dc=M3&cmd=19&value=2  a device command (SetIO)
//   /hs/button?text=...           a button press (ButtonPress)
//   /hs/menu, /hs/menu/select?text=...  the plug-ins' menu entries (SelectMenu)
//   /hs/voice?text=...            a recognised phrase (voice events)
//   /hs/writelog?source=...&message=...  a host log line (log events)
//   anything else                 a file of the host folder's html/ (.asp: a server page, server_page.h)
// When the site's settings ask for security, every route first needs the
// site's HTTP Basic login (site_login.h); pages see its user as AUTH_USER.
// Then the site's trust rule (site_trust.h) decides; a refusal is a 403
// answer and a host log line. Every answer carries the frame rule
// (AddFrameRule).
// Host thread only (but ServesWithoutHost); never throws (a failure is a 500
// answer and a log line).
class HostSite {
 public:
  // `plugin` may be null: the plug-in's routes then answer 503. The site's
  // address is read from the host's settings here, once.
  HostSite(LocalHost& host, HostPlugin* plugin);

  HttpAnswer Handle(const HttpRequest& request) noexcept;

  // True when the web server may answer the request itself with ServeFile:
  // a plain file (IsPlainFileRequest) that the trust rule lets the request
  // have. Any other goes to Handle, which answers (and logs) a refusal.
  // Any thread.
  bool ServesWithoutHost(const HttpRequest& request) const;

 private:
  HttpAnswer Route(const HttpRequest& request);
  HttpAnswer PluginPage(const HttpRequest& request);
  HttpAnswer SetupPage(const HttpRequest& request);
  HttpAnswer DevicesPage();
  HttpAnswer DevicesJson();
  HttpAnswer SetIO(const HttpRequest& request);
  HttpAnswer Button(const HttpRequest& request);
  HttpAnswer MenuPage();
  HttpAnswer MenuSelect(const HttpRequest& request);
  HttpAnswer Voice(const HttpRequest& request);
  HttpAnswer WriteLog(const HttpRequest& request);
  HttpAnswer StaticFile(const HttpRequest& request);

  LocalHost& host_;
  HostPlugin* plugin_;
  std::filesystem::path web_root_;
  SiteTrust trust_;
};

// True for a request that changes something: a device command, a button, a
// menu choice, a voice command, a log line, or a request of the plug-in's
// page that carries a value besides the frame it names (a frame's action, a
// Monitor poll, a playlist choice or save, the browser player's report).
bool ChangesState(const HttpRequest& request);

// Tells browsers that only pages of the site itself may frame the answer
// ("X-Frame-Options" and the policy's "frame-ancestors"), so that no other
// site can show a page of this one inside its own and steer clicks into it.
// Constant lines (HttpAnswer::fixed_header_lines), at no cost per answer.
void AddFrameRule(HttpAnswer& answer) noexcept;

// The answer that asks the browser for the site's login (401).
HttpAnswer LoginRequired();

// The most bytes a posted form of the host's own routes may hold: the
// plug-in's page and the /hs/ routes read a few short query values, which
// their pages send in a URL (a request head holds 8 KiB at most).
inline constexpr std::uint64_t kShortFormLimit = 64 * 1024;

// The body limit for a request of `target` (as sent: path and query):
// kShortFormLimit for the plug-in's page and the /hs/ routes; nullopt (the
// server's own limit) for the rest, which may be pages of the web folder or
// the setup window's form. Any thread.
std::optional<std::uint64_t> FormLimit(std::string_view target);

// True for a request that only reads a file of html/ that the host does not
// run as a page (no route above, no ".asp" page, no folder): ServeFile
// answers it on any thread, without the host.
bool IsPlainFileRequest(const HttpRequest& request);

// The answer for a file of the web folder `web_root` (a folder's index file,
// 404 outside the folder or for a missing file), its body the open file; of
// a GET with a "Range" header of one part, that part (206, or 416 when the
// file holds none of it). With the frame rule. Any thread.
HttpAnswer ServeFile(const std::filesystem::path& web_root, const HttpRequest& request);

// The file under `root` that a decoded URL path names, or an empty path when
// the URL would leave the folder (a ".." segment, a backslash, a NUL, or a
// link that points outside).
std::filesystem::path ConfinedPath(const std::filesystem::path& root, std::string_view url_path);

}  // namespace kvo::host
