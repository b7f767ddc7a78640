#pragma once

#include <filesystem>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::db {
class Database;
}

namespace kvo::web {

using runtime::RuntimeState;

inline constexpr const char* kWebSettingsFile = "web_settings.ini";

// Reads the host web site's settings (section "Settings" of
// "web_settings.ini"): dbpath, usesecurity, dbtype, useslideinmenu,
// touchscreenips. Logs " XStartMiscFunctionsASP" on failure.
void XStartMiscFunctionsASP(RuntimeState& state, RequestContext& r);

// Sets gWebUser by the site's security mode: ENHANCED from the menu
// database's MenuUsers by client address (and stamps the user's last visit),
// BASIC from AUTH_USER, NONE as "NO SECURITY"; other modes leave it.
void XSecurityCheck(RuntimeState& state, RequestContext& r);

// True when the request comes from the site's guest login (its "AUTH_USER"
// is "guest" in any letter case). The site sends its guest away from the
// album picker and the setup window, and a guest's request writes no file:
// no playlist, no copy of one, no saved choice of a player.
bool IsSiteGuest(const RequestContext& r);

// Sets gHSAtLeast1538 and gTouchScreen (listed address, or a user agent
// holding "Audrey" or "QNX") and returns gTouchScreen.
bool xStartHeaderASP(RuntimeState& state, RequestContext& r);

// The host's version text as one number: "2.0.0.51" gives 2.0051; an empty
// text gives 1.538, a text that is no number 1.6.
float NumericHSVersion(RuntimeState& state);

// The menu database the setting dbpath names: an SQLite file, given as its
// path or as a connection text holding "Data Source=path"; a relative path
// lies under the host folder. Throws std::runtime_error when dbpath is
// empty or "NA", DbError when the file cannot be opened.
db::Database OpenMenuDatabase(const RuntimeState& state, const RequestContext& r);

}  // namespace kvo::web
