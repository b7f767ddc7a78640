#pragma once

// Finding the player programs' windows, and the set-up of the Winamp, media
// player, CDJ and custom slots after the player objects were created.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/winmsg/winmsg.h"
#include "runtime/runtime_state.h"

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

// Decides whether the slot is remote: an enabled slot whose program path
// begins with two separators and a computer name followed by a separator,
// and that computer is not this one, gets the name in capitals in
// gRemoteServer and is loaded as a remote player. Anything else stays local.
void CheckRemotePlayer(RuntimeState& state, std::int16_t slot, const std::string& exe);

// Sets up one Winamp slot (name "Winamp n", slot, icon, no handle, enabled
// flag, program path), decides whether it is remote, and attaches the first
// window from the top whose class name is exactly "kvoMusic" and the slot
// when the slot is local. A failure (a slot outside 0 to 20, a slot without
// player) is logged as "GetWinampName 0".
void GetWinampName(RuntimeState& state, std::int16_t slot);

// Set up every slot of their type in slot order; a failing statement is
// skipped without a log line. GetWinampNames attaches the windows of the
// local Winamp slots after all of them are set up.
void GetWinampNames(RuntimeState& state);
void GetWMPNames(RuntimeState& state);
void GetCDJNames(RuntimeState& state);
void GetCustomNames(RuntimeState& state);

}  // namespace kvo::runtime
