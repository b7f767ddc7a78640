#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::web {

using runtime::RuntimeState;

inline constexpr std::string_view kNoFile = "No File";
// The default target of the slide-in menu's bar link.
inline constexpr std::string_view kDefaultBarLink = "https://forums.homeseer.com/";

// The whole text of a host web site file, or "No File" when it is missing,
// empty or only blanks. UTF-8, with Windows-1252 bytes taken as such.
// Logs "FileContents" when it cannot be read.
std::string FileContents(RuntimeState& state, const std::string& path);

// The slide-in menu's script block for the current client: the template
// html/includes/ssmitems.txt with the user's preferences and menu lines from
// the menu database; a single blank when the client has no active line.
// Texts from the database are escaped for the page.
std::string ssmItems(RuntimeState& state, RequestContext& r);

// Outside text placed inside a double-quoted script string that the page
// shows as HTML: HTML-escaped, with backslashes and line breaks neutralised.
std::string ScriptHtmlText(std::string_view text);

}  // namespace kvo::web
