#pragma once

#include <string>
#include <string_view>

#include "setup/setup_form.h"

namespace kvo::setup {

inline constexpr std::string_view kSetupPath = "/kvoMusic/setup";

// The setup window as one HTML page: the ten tabs with their groups, every
// control as a field named as the control, the window's token, and
// `notice` (a refused post, a stopped Update) at the top. Every text from
// the settings is HTML-escaped.
// `tab` is the tab shown first (0 to 9).
std::string SetupPage(const SetupForm& form, std::string_view token, std::string_view notice, int tab = 0);

// The page shown once the window has closed, with `message` and a link that
// opens it again.
std::string ClosedPage(std::string_view message);

}  // namespace kvo::setup
