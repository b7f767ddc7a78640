#pragma once

// Finding the player programs' windows by class and title.

#include <optional>
#include <string>
#include <string_view>

#include "platform/winmsg/winmsg.h"

namespace kvo::runtime {

// The title of a window; empty when there is no such window.
std::string GetWindowTextString(const winmsg::Desktop& desktop, winmsg::Hwnd hwnd);

// The class name of a window, at most 254 characters; empty when there is none.
std::string GetClassNameString(const winmsg::Desktop& desktop, winmsg::Hwnd hwnd);

// The handles, from the top of the window order down, of the windows whose
// class name begins with `class_prefix` (letter case significant) and, when a
// title is given, whose title contains it (letter case ignored), in decimal,
// joined by Chr(0); empty when none matches.
std::string FindWindowLike(const winmsg::Desktop& desktop, std::string_view class_prefix,
                           std::optional<std::string_view> title = std::nullopt);

}  // namespace kvo::runtime
