#pragma once

// The request of the hidden frame "hWMP" (Frame "WMP"): the page of a
// browser's media player, and the status reports that page posts. Host
// thread, inside one request.

#include <string>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::frames {

// For a request whose current player is a media player slot playing in the
// browser: with an empty ClientAction, the page of that slot's player (the
// player reads as unloaded until that page reports); otherwise a status report, handed to the WMPClient of the slot the
// ClientAction names when that slot is itself a browser's media player.
// Anything else is ignored and answers nothing. Throws what the media player
// throws.
void WMPClientPage(runtime::RuntimeState& state, web::RequestContext& r);

// The page of frame "hWMP" for the player in `slot`: the invisible player
// object (an <audio> element driven by the script "/kvoMusic/wmp_player.js")
// and the form WMPStatus that reports its state into frame "hWMPStatus"
// every second, the first report two seconds after the page has loaded.
std::string WMPPage(int slot);

// The scripts that tell whether this browser can run the page's player:
// detectWindowsMedia() is true when the player can play audio, or, in a
// browser that runs VBScript, when the media-player control can be created.
std::string WMPDetectScript();

}  // namespace kvo::frames
