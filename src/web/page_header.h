#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::web {

using runtime::RuntimeState;

inline constexpr const char* kIncludesFile = "includes.ini";
inline constexpr const char* kWeatherFile = "WeatherData.ini";

// The host web site's page header for the header frame: head, style sheet,
// meta and head fragments, the logo bar (or the centred title on touch
// screens), the slide-in menu, the weather page scroll and the links.
// `argument` is "title,,body attributes[,,nostyle]". Writes "1" back to a
// missing linkslocation and 0 to a missing usePageScroll of includes.ini.
// Outside texts (titles, user, weather, link address) are HTML-escaped.
std::string CustomHeader(RuntimeState& state, RequestContext& r, std::string_view argument);
std::string RunCustomHeader(RuntimeState& state, RequestContext& r, std::string_view argument);

// The page scroll for "Default": the template page_scroll.js filled with the
// weather lines; empty for any other name or without lines.
std::string PageScroll(RuntimeState& state, std::string_view name);
std::string PageScrollWeatherman(RuntimeState& state);

}  // namespace kvo::web
