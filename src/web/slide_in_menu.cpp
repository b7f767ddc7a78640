/*
 * Builds the slide-in menu's script block for the requesting client. ssmItems reads one
 * preferences row and the active menu lines from the menu database, turns both into script
 * assignments and puts them in place of two markers in a template read by FileContents. The two
 * database reads are trapped separately, so a failure in one is logged and does not stop the
 * other. Small helpers decide what stands in for a Null or blank column, and quoted text passes
 * through ScriptHtmlText.
 */
#include "web/slide_in_menu.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/cp1252.h"
#include "common/text.h"
#include "common/vb.h"
#include "platform/db/database.h"
#include "runtime/host_log.h"
#include "web/request_context.h"
#include "web/site_settings.h"

namespace kvo::web {
namespace {

std::optional<std::string> Column(const db::Statement& row, int column) {
  if (row.IsNull(column)) return std::nullopt;
  return row.GetText(column);
}

bool IsBlank(const std::optional<std::string>& value) { return !value || Trim(*value).empty(); }

std::string Item(std::string_view name, std::string_view value) {
  return std::string(name) + "=" + std::string(value) + ";";
}
std::string QuotedItem(std::string_view name, std::string_view value) {
  return std::string(name) + "=\"" + ScriptHtmlText(value) + "\";";
}

std::string DefaultPreferences() {
  return "YOffset=100;XOffset=0;staticYOffset=30;slideSpeed=0;waitTime=1500;menuIsStatic=\"yes\";menuWidth=150;"
         "menuCols=2;barLink=\"" +
         ScriptHtmlText(kDefaultBarLink) +
         "\";barWidth=20;barText=\"HomeSeer Forums\";linkTarget=\"_top\";linkBGColor=\"white\";"
         "linkOverBGColor=\"#FFFF99\";";
}

// A column written without a Null test: Null is logged and written empty.
std::string Required(RuntimeState& state, const db::Statement& row, int column) {
  const auto value = Column(row, column);
  if (value) return *value;
  // Thrown inside its own trap, so the Null is logged here and the caller carries on with the next
  // column.
  runtime::TrapAndLog(state, "ssmItems", [] { throw std::runtime_error("Invalid use of Null"); });
  return {};
}

std::string Preferences(RuntimeState& state, const db::Statement& row) {
  // Only Null takes the fallback here; an empty text is kept, whereas blank_default replaces it
  // too.
  const auto or_default = [&](int column, std::string_view fallback) {
    const auto value = Column(row, column);
    return value ? *value : std::string(fallback);
  };
  const auto blank_default = [&](int column, std::string_view fallback) {
    const auto value = Column(row, column);
    return IsBlank(value) ? std::string(fallback) : *value;
  };
  const auto is_static = Column(row, 5);
  // "1" gives "yes"; Null, "0", "2" or a text that is no number gives "no".
  const bool static_menu = is_static && IsNumeric(*is_static) && ToDouble(Variant(*is_static)) == 1;
  // The column numbers follow the SELECT in ssmItems, so both must change together; barWidth is
  // column 9 and barText column 8.
  return Item("YOffset", Required(state, row, 0)) + Item("XOffset", Required(state, row, 1)) +
         Item("staticYOffset", Required(state, row, 2)) + Item("slideSpeed", Required(state, row, 3)) +
         Item("waitTime", Required(state, row, 4)) + QuotedItem("menuIsStatic", static_menu ? "yes" : "no") +
         Item("menuWidth", Required(state, row, 6)) + "menuCols=2;" +
         QuotedItem("barLink", or_default(7, kDefaultBarLink)) + Item("barWidth", Required(state, row, 9)) +
         QuotedItem("barText", or_default(8, "HomeSeer Forums")) +
         QuotedItem("linkOverBGColor", blank_default(10, "#FFFF99")) +
         QuotedItem("linkBGColor", blank_default(11, "white")) + QuotedItem("linkTarget", blank_default(12, "_top"));
}

// One menu line as a script statement. Each ends with ";": statements
// joined without a separator would not parse from the second line on.
std::string Entry(std::size_t index, std::string_view a, std::string_view b, std::string_view c) {
  // Index 0 with the text Music and two empty texts gives ssmItems[0]=["Music","",""];
  return "ssmItems[" + std::to_string(index) + "]=[\"" + ScriptHtmlText(a) + "\",\"" + ScriptHtmlText(b) + "\",\"" +
         ScriptHtmlText(c) + "\"];";
}

}  // namespace

std::string ScriptHtmlText(std::string_view text) {
  std::string out;
  // Escaping runs first, so the ampersand of the "&#92;" added below is not escaped again.
  for (const char c : HtmlEscape(text)) {
    if (c == '\\') {
      out += "&#92;";
    } else if (c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string FileContents(RuntimeState& state, const std::string& path) {
  // Every early return, and an error caught by the trap, leaves this value as the result.
  std::string result(kNoFile);
  runtime::TrapAndLog(state, "FileContents", [&] {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return;
    if (std::filesystem::file_size(path) == 0) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Permission denied");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = DecodeText(bytes.str());
    // Only spaces count as blank here: a file holding just line breaks is returned as text.
    if (text.find_first_not_of(' ') == std::string::npos) return;
    result = text;
  });
  return result;
}

std::string ssmItems(RuntimeState& state, RequestContext& r) {
  std::string preferences;
  std::string entries;
  bool have_lines = false;
  runtime::TrapAndLog(state, "ssmItems", [&] {
    preferences = DefaultPreferences();
    db::Database database = OpenMenuDatabase(state, r);
    db::Statement row = database.Prepare(
        "SELECT yoffset, xoffset, staticyoffset, slidespeed, waittime, menuIsStatic, menuwidth, barlink, bartext, "
        "barwidth, mouseovercolor, mouseoutcolor, targetwindow FROM MenuPOPPref WHERE UserID = ?");
    // Preferences are looked up by gWebUser, which must be set before this call; the menu lines
    // below go by client address instead.
    row.BindAll(r.gWebUser);
    // Without a row, or when reading it throws, the defaults assigned above stay in force.
    if (row.Step()) preferences = Preferences(state, row);
  });
  if (preferences.empty()) preferences = DefaultPreferences();

  runtime::TrapAndLog(state, "ssmItems", [&] {
    db::Database database = OpenMenuDatabase(state, r);
    db::Statement rows = database.Prepare(
        "SELECT P.MenuID, P.MenuText, P.MenuURL, M.MenuItem, M.MenuURL, P.IsHeader, P.IsActive "
        "FROM MenuPOP AS P LEFT JOIN Menus AS M ON P.MenuID = M.MenuID "
        "WHERE P.IsActive = 1 AND P.UserID = (SELECT UserID FROM MenuUsers WHERE SecID = ? LIMIT 1) "
        "ORDER BY P.SortOrder, M.MenuItem");
    rows.BindAll(ServerVariable(r, "REMOTE_ADDR"));
    std::size_t index = 0;
    while (rows.Step()) {
      // Set per row, so lines read before a later error are still shown.
      have_lines = true;
      const auto is_header = Column(rows, 5);
      // Any number other than zero marks a header, so both 1 and -1 do.
      const bool header = is_header && IsNumeric(*is_header) && ToDouble(Variant(*is_header)) != 0;
      if (header) {
        // A header uses its own MenuText and needs no Menus row; the LEFT JOIN keeps it although
        // the M columns may be Null.
        entries += Entry(index, Required(state, rows, 1), "", "");
      } else {
        // Text and link come from Menus; without a matching row both are logged as Null and
        // written empty.
        entries += Entry(index, Required(state, rows, 3), Required(state, rows, 4), "");
      }
      ++index;
    }
  });
  if (!have_lines) return " ";

  std::string text = FileContents(state, state.settings.gAppPath + "/html/includes/ssmitems.txt");
  text = ReplaceAll(text, "(******REPLACE_SSMITEMS******)", entries);
  return ReplaceAll(text, "(******REPLACE_SSMPREFS******)", preferences);
}

}  // namespace kvo::web
