#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "kvohost/http/http_message.h"
#include "kvohost/site/site_answers.h"  // for AddFrameRule
#include "kvohost/site/site_trust.h"

namespace kvo::host {

class ComputerNames;
class HostPlugin;
class LocalHost;

// The host's web site, answered on the host thread. Its routes are one
// table (host_site.cpp): each path with what its requests change, the
// limit of its posted form and its handler:
//   /kvoMusic/kvoMusic.asp        the plug-in's page (CorvaneAsp); the
//                                 plug-in says which requests change
//                                 something (CorvaneAspChangesState)
//   /kvoMusic/setup               the plug-in's setup window; a post changes
//   /hs/devices, /hs/devices.json the device list with buttons and values
//   /stat                         the device list, as the host's status page
//   /hs/setio?dc=M3&cmd=19&value=2  a device command (SetIO)
//   /hs/button?text=...           a button press (ButtonPress)
//   /hs/menu, /hs/menu/select?text=...  the plug-ins' menu entries (SelectMenu)
//   /hs/voice?text=...            a recognised phrase (voice events)
//   /hs/writelog?source=...&message=...  a host log line (log events)
//   anything else                 a file of the host folder's html/ (ServeFile, static_files.h;
//                                 .asp: a server page, server_page.h); changes nothing
// Paths are compared without letter case. When the site's settings ask for
// security, every route first needs the site's HTTP Basic login
// (site_login.h); pages see its user as AUTH_USER. Then the site's trust
// rule (site_trust.h) decides; a refusal is a 403 answer and a host log
// line. A HEAD changes nothing: it is answered as its GET, and with 405
// where the GET would change something. Every answer carries the frame rule
// (AddFrameRule).
// Threads (kvohost/kvo_host.h): Handle runs on the host thread. The web
// server's threads read of the site only what is fixed before it serves:
// its trust rule (ServesWithoutHost) and its route table (RouteOf, Routes,
// and FormLimit and IsPlainFileRequest below). Handle never throws (a
// failure is a 500 answer and a log line).
class HostSite {
 public:
  // `plugin` may be null: the plug-in's routes then answer 503, and every
  // request of its page counts as a change. `names`: this computer's names
  // (started, as kvohost's are, or not); without them the site reads them
  // once here. The site's address is read from the host's settings here,
  // once.
  HostSite(LocalHost& host, HostPlugin* plugin, std::shared_ptr<const ComputerNames> names = nullptr);

  HttpAnswer Handle(const HttpRequest& request) noexcept;

  // True when the web server may answer the request itself with ServeFile
  // (static_files.h): a plain file (IsPlainFileRequest) that the trust rule
  // lets the request have. Any other goes to Handle, which answers (and
  // logs) a refusal. Any thread.
  bool ServesWithoutHost(const HttpRequest& request) const;

  // What a route's requests change.
  enum class Changes {
    kNothing,       // a page or file that only shows
    kAlways,        // a command, a button, a log line
    kWhenPosted,    // a page whose posted form saves (the setup window)
    kAsPluginSays,  // the plug-in's page: HostPlugin::CorvaneAspChangesState
  };
  // Who may have a route, beyond the names and changes of the trust rule.
  enum class Guard {
    kSiteRule,      // the trust rule alone
    kThisComputer,  // the setup window: without the login, this computer only (SiteTrust::SetupRefusal)
  };
  using Handler = HttpAnswer (HostSite::*)(const HttpRequest& request);
  struct Route {
    std::string_view path;  // compared without letter case
    Changes changes;
    std::optional<std::uint64_t> form_limit;  // the most bytes of a posted form; nullopt: the server's own
    Handler handler;
    Guard guard = Guard::kSiteRule;
  };
  // The route of a decoded path; null for a file of the web folder. Any thread.
  static const Route* RouteOf(std::string_view path) noexcept;
  // Every route. Any thread.
  static std::span<const Route> Routes() noexcept { return kRoutes; }

 private:
  // True when the request would change something if it were carried out.
  bool WouldChange(const Route* route, const HttpRequest& request);
  HttpAnswer Dispatch(const HttpRequest& request);
  HttpAnswer PluginPage(const HttpRequest& request);
  HttpAnswer SetupPage(const HttpRequest& request);
  HttpAnswer DevicesPage(const HttpRequest& request);
  HttpAnswer DevicesJson(const HttpRequest& request);
  HttpAnswer SetIO(const HttpRequest& request);
  HttpAnswer Button(const HttpRequest& request);
  HttpAnswer MenuPage(const HttpRequest& request);
  HttpAnswer MenuSelect(const HttpRequest& request);
  HttpAnswer Voice(const HttpRequest& request);
  HttpAnswer WriteLog(const HttpRequest& request);

  static const std::array<Route, 11> kRoutes;

  LocalHost& host_;
  HostPlugin* plugin_;
  std::filesystem::path web_root_;
  SiteTrust trust_;
};

// The answer that asks the browser for the site's login (401).
HttpAnswer LoginRequired();

// The most bytes a posted form of the host's own routes may hold: the
// plug-in's page and the /hs/ routes read a few short query values, which
// their pages send in a URL (a request head holds 8 KiB at most).
inline constexpr std::uint64_t kShortFormLimit = 64 * 1024;

// The body limit for a request of `target` (as sent: path and query): its
// route's (HostSite::Route::form_limit); nullopt (the server's own limit)
// for the files of the web folder. Any thread.
std::optional<std::uint64_t> FormLimit(std::string_view target);

// True for a request that only reads a file of html/ that the host does not
// run as a page (no route, no ".asp" page, no folder): ServeFile answers it
// on any thread, without the host.
bool IsPlainFileRequest(const HttpRequest& request);

}  // namespace kvo::host
