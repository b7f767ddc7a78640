#include "web/site_settings.h"

#include <stdexcept>

#include "common/text.h"
#include "common/vb.h"
#include "platform/db/database.h"
#include "platform/host/host_application.h"
#include "runtime/host_log.h"
#include "web/web_trap.h"

namespace kvo::web {
namespace {

std::string WebSetting(RuntimeState& state, std::string_view key) {
  return state.host.Hs().GetINISetting("Settings", key, "", kWebSettingsFile);
}

}  // namespace

void XStartMiscFunctionsASP(RuntimeState& s) {
  const auto step = [&](const std::function<void()>& statement) {
    runtime::TrapAndLog(s, " XStartMiscFunctionsASP", statement);
  };
  step([&] { s.gWebDbPath = WebSetting(s, "dbpath"); });
  step([&] { s.gUseSecurity = WebSetting(s, "usesecurity"); });
  step([&] { s.gWebDbType = WebSetting(s, "dbtype"); });
  step([&] { s.gUseSlideInMenu = WebSetting(s, "useslideinmenu"); });
  step([&] {
    const std::string ips = WebSetting(s, "touchscreenips");
    s.gTouchScreenIPs = ips.empty() ? std::vector<std::string>{} : Split(ips, ",");
  });
}

db::Database OpenMenuDatabase(const RuntimeState& s) {
  if (s.gWebDbPath.empty() || s.gWebDbPath == "NA") throw std::runtime_error("The web site has no menu database");
  std::string path = s.gWebDbPath;
  const std::string lower = ToLowerAscii(path);
  const std::size_t source = lower.find("data source=");
  if (source != std::string::npos) {
    path = path.substr(source + 12);
    path = path.substr(0, path.find(';'));
  }
  std::filesystem::path file(std::string(Trim(path)));
  if (file.is_relative()) file = std::filesystem::path(s.gAppPath) / file;
  return db::Database::Open(file, db::OpenMode::kReadWrite);
}

void XSecurityCheck(RuntimeState& s) {
  runtime::TrapAndLog(s, "XSecurityCheck", [&] {
    const std::string mode = ToUpperAscii(s.gUseSecurity);
    if (mode == "ENHANCED") {
      if (s.gWebDbPath == "NA" || s.gWebDbPath.empty()) return;
      const std::string address = ServerVariable(s, "REMOTE_ADDR");
      bool found = false;
      const bool read = runtime::TrapAndLog(s, "XSecurityCheck", [&] {
        db::Database database = OpenMenuDatabase(s);
        db::Statement lookup = database.Prepare("SELECT UserID FROM MenuUsers WHERE SecID = ?");
        lookup.BindAll(address);
        if (lookup.Step()) {
          s.gWebUser = lookup.GetText(0);
          found = true;
        } else {
          s.gWebUser = "None";
        }
      });
      if (!read) s.gWebUser = "None";
      if (!found) return;
      // SQLite's own clock stands for the server's time function of either
      // database kind (dbtype "SQL Server" or any other).
      runtime::TrapAndLog(s, "XSecurityCheck", [&] {
        db::Database database = OpenMenuDatabase(s);
        database.ExecuteCommand("UPDATE MenuUsers SET LastSessTime = datetime('now', 'localtime') WHERE SecID = ?",
                                address);
      });
    } else if (mode == "BASIC") {
      const std::string user = ToUpperAscii(ServerVariable(s, "AUTH_USER"));
      const bool ends_in_set = user.size() >= 3 && user.substr(user.size() - 3) == "SET";
      if (user != "GUEST" && !ends_in_set) {
        s.gWebUser = user;
      } else if (ends_in_set) {
        s.gWebUser = "LOCAL";
      } else {
        s.gWebUser = "GUEST";
      }
    } else if (mode == "NONE") {
      s.gWebUser = "NO SECURITY";
    }
  });
}

bool xStartHeaderASP(RuntimeState& s) {
  const auto step = [&](const std::function<void()>& statement) {
    runtime::TrapAndLog(s, "xStartHeaderASP", statement);
  };
  s.gTouchScreen = false;
  step([&] { s.gHSAtLeast1538 = NumericHSVersion(s) >= 1.538f ? 1 : 0; });
  step([&] {
    const std::string address = ServerVariable(s, "REMOTE_ADDR");
    for (const std::string& ip : s.gTouchScreenIPs) {
      if (ip == address) {
        s.gTouchScreen = true;
        break;
      }
    }
  });
  step([&] {
    const std::string agent = ServerVariable(s, "HTTP_USER_AGENT");
    if (agent.find("Audrey") != std::string::npos || agent.find("QNX") != std::string::npos) s.gTouchScreen = true;
  });
  return s.gTouchScreen;
}

float NumericHSVersion(RuntimeState& s) {
  float result = 1.538f;
  runtime::TrapAndLog(s, "NumericHSVersion", [&] {
    std::string text = ReplaceAll(ReplaceAll(ReplaceAll(s.host.Hs().Version(), "Build", ""), "Beta", ""), " ", "");
    const std::vector<std::string> pieces = Split(text, ".");
    if (pieces.size() > 1) {
      text = pieces[0] + ".";
      for (std::size_t i = 1; i < pieces.size(); ++i) text += pieces[i];
    } else {
      text = pieces[0] + ".";
    }
    if (text == ".") text.clear();
    if (text.empty()) text = "1.538";
    result = IsNumeric(text) ? static_cast<float>(ToDouble(Variant(text))) : 1.6f;
  });
  return result;
}

}  // namespace kvo::web
