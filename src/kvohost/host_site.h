#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "kvohost/http_message.h"
#include "kvohost/site_answers.h"  // for AddFrameRule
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
//   anything else                 a file of the host folder's html/ (ServeFile, static_files.h;
//                                 .asp: a server page, server_page.h)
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

  // True when the web server may answer the request itself with ServeFile
  // (static_files.h):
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

}  // namespace kvo::host
