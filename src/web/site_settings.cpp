/*
 * Reads the host web site's own settings and works out from them who the client is and whether it
 * is a touch screen. XStartMiscFunctionsASP has to run first, as the security check, the menu
 * database and the address test all use the values it leaves in the RequestContext. The user comes
 * from the menu database or from the server's login name, depending on the security mode. Failures
 * in these request steps are trapped and logged, while OpenMenuDatabase throws to its caller.
 */
#include "web/site_settings.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/function_ref.h"
#include "common/text.h"
#include "common/vb.h"
#include "platform/db/database.h"
#include "platform/host/host_application.h"
#include "platform/host/web_request.h"
#include "runtime/host_log.h"
#include "web/request_context.h"

namespace kvo::web {
namespace {

// The values of `keys` in a section's text ("key=value" entries, each ended
// by a NUL), read in one pass: for each key the first entry of that name in
// any case, else empty.
template <std::size_t N>
std::array<std::string, N> SectionValues(std::string_view section, const std::array<std::string_view, N>& keys) {
  std::array<std::string, N> values;
  std::array<bool, N> found{};
  while (!section.empty()) {
    const std::size_t end = section.find('\0');
    // Without a closing NUL `end` is npos and substr takes all that is left, so an unended last
    // entry still counts.
    const std::string_view entry = section.substr(0, end);
    // Only the first "=" divides the entry, so a value may hold more of them, as a connection
    // string does.
    const std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos) {
      for (std::size_t i = 0; i < N; ++i) {
        // A key already found is passed over: "a=1" followed by "A=2" keeps "1".
        if (found[i] || !EqualsNoCase(entry.substr(0, equals), keys[i])) continue;
        values[i] = std::string(entry.substr(equals + 1));
        found[i] = true;
        break;
      }
    }
    if (end == std::string_view::npos) break;
    section.remove_prefix(end + 1);
  }
  return values;
}

}  // namespace

void XStartMiscFunctionsASP(RuntimeState& s, RequestContext& r) {
  runtime::TrapAndLog(s, " XStartMiscFunctionsASP", [&] {
    // One read of the section for its five settings.
    static constexpr std::array<std::string_view, 5> kKeys = {"dbpath", "usesecurity", "dbtype", "useslideinmenu",
                                                              "touchscreenips"};
    // The places in `values` follow the order of kKeys; change both together.
    auto values = SectionValues(s.host.Hs().GetINISection("Settings", kWebSettingsFile), kKeys);
    r.gWebDbPath = std::move(values[0]);
    r.gUseSecurity = std::move(values[1]);
    r.gWebDbType = std::move(values[2]);
    r.gUseSlideInMenu = std::move(values[3]);
    // Entries keep their blanks and are later compared whole, so a list written "a, b" yields "a"
    // and " b".
    r.gTouchScreenIPs = values[4].empty() ? std::vector<std::string>{} : Split(values[4], ",");
  });
}

db::Database OpenMenuDatabase(const RuntimeState& s, const RequestContext& r) {
  if (r.gWebDbPath.empty() || r.gWebDbPath == "NA") throw std::runtime_error("The web site has no menu database");
  std::string path = r.gWebDbPath;
  const std::string lower = ToLowerAscii(path);
  // The setting may be a plain path or a connection string. The lower-case copy serves only the
  // search, and its positions hold for the original. In "Provider=X;Data
  // Source=menu.mdb;Mode=Read" the name is found at 11, the 12 characters of "data source=" are
  // skipped, and the cut at ";" leaves "menu.mdb".
  const std::size_t source = lower.find("data source=");
  if (source != std::string::npos) {
    path = path.substr(source + 12);
    path = path.substr(0, path.find(';'));
  }
  std::filesystem::path file(std::string(Trim(path)));
  // A relative path is taken from the program's folder, not from the process's current directory.
  if (file.is_relative()) file = std::filesystem::path(s.settings.gAppPath) / file;
  return db::Database::Open(file, db::OpenMode::kReadWrite);
}

// Sets gWebUser according to the mode, compared in upper case; an empty or unknown mode leaves it
// unchanged.
void XSecurityCheck(RuntimeState& s, RequestContext& r) {
  runtime::TrapAndLog(s, "XSecurityCheck", [&] {
    const std::string mode = ToUpperAscii(r.gUseSecurity);
    if (mode == "ENHANCED") {
      // Without a database the user stays as it was, unlike a failed or fruitless lookup, which
      // gives "None".
      if (r.gWebDbPath == "NA" || r.gWebDbPath.empty()) return;
      const std::string address = ServerVariable(r, "REMOTE_ADDR");
      bool found = false;
      // A trap inside the outer one, so that a failed lookup returns here as false and can still
      // be turned into "None".
      const bool read = runtime::TrapAndLog(s, "XSecurityCheck", [&] {
        db::Database database = OpenMenuDatabase(s, r);
        db::Statement lookup = database.Prepare("SELECT UserID FROM MenuUsers WHERE SecID = ?");
        lookup.BindAll(address);
        if (lookup.Step()) {
          r.gWebUser = lookup.GetText(0);
          found = true;
        } else {
          r.gWebUser = "None";
        }
      });
      if (!read) r.gWebUser = "None";
      // A client without a row has no session time to update. The update below has its own trap,
      // so its failure does not undo the user just found.
      if (!found) return;
      // SQLite's own clock stands for the server's time function of either
      // database kind (dbtype "SQL Server" or any other).
      runtime::TrapAndLog(s, "XSecurityCheck", [&] {
        db::Database database = OpenMenuDatabase(s, r);
        database.ExecuteCommand("UPDATE MenuUsers SET LastSessTime = datetime('now', 'localtime') WHERE SecID = ?",
                                address);
      });
    } else if (mode == "BASIC") {
      const std::string user = ToUpperAscii(ServerVariable(r, "AUTH_USER"));
      const bool ends_in_set = user.size() >= 3 && user.substr(user.size() - 3) == "SET";
      // "kitchen" becomes "KITCHEN", "homeset" becomes "LOCAL" and "guest" becomes "GUEST". An
      // empty login name takes the first branch and leaves gWebUser empty.
      if (user != "GUEST" && !ends_in_set) {
        r.gWebUser = user;
      } else if (ends_in_set) {
        r.gWebUser = "LOCAL";
      } else {
        r.gWebUser = "GUEST";
      }
    } else if (mode == "NONE") {
      r.gWebUser = "NO SECURITY";
    }
  });
}

// Not trapped: outside a request the VbError of RequestOf reaches the caller.
bool IsSiteGuest(const RequestContext& r) { return host::IsSiteGuest(Trim(ServerVariable(r, "AUTH_USER"))); }

bool xStartHeaderASP(RuntimeState& s, RequestContext& r) {
  const auto step = [&](FunctionRef<void()> statement) {
    runtime::TrapAndLog(s, "xStartHeaderASP", statement);
  };
  r.gTouchScreen = false;
  // If the version cannot be read, NumericHSVersion returns 1.538, so the flag is then 1.
  step([&] { r.gHSAtLeast1538 = NumericHSVersion(s) >= 1.538f ? 1 : 0; });
  step([&] {
    const std::string address = ServerVariable(r, "REMOTE_ADDR");
    for (const std::string& ip : r.gTouchScreenIPs) {
      if (ip == address) {
        r.gTouchScreen = true;
        break;
      }
    }
  });
  step([&] {
    const std::string agent = ServerVariable(r, "HTTP_USER_AGENT");
    // Can only turn the flag on, so a match by address stands whatever the browser calls itself.
    if (agent.find("Audrey") != std::string::npos || agent.find("QNX") != std::string::npos) r.gTouchScreen = true;
  });
  return r.gTouchScreen;
}

float NumericHSVersion(RuntimeState& s) {
  float result = 1.538f;
  runtime::TrapAndLog(s, "NumericHSVersion", [&] {
    // The number of the version text last seen, kept: the text seldom changes.
    static thread_local std::optional<std::pair<std::string, float>> last;
    const std::string version = s.host.Hs().Version();
    if (last && last->first == version) {
      result = last->second;
      return;
    }
    std::string text = ReplaceAll(ReplaceAll(ReplaceAll(version, "Build", ""), "Beta", ""), " ", "");
    const std::vector<std::string> pieces = Split(text, ".");
    if (pieces.size() > 1) {
      text = pieces[0] + ".";
      for (std::size_t i = 1; i < pieces.size(); ++i) text += pieces[i];
    } else {
      text = pieces[0] + ".";
    }
    // A text with no digits around its point counts as empty and gets 1.538, while other text that
    // is not a number gets 1.6.
    if (text == ".") text.clear();
    if (text.empty()) text = "1.538";
    result = IsNumeric(text) ? static_cast<float>(ToDouble(Variant(text))) : 1.6f;
    // Reached only when the conversion succeeded, so a failure is not kept and the next call tries
    // again.
    last.emplace(version, result);
  });
  return result;
}

}  // namespace kvo::web
