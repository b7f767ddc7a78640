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
// player reads as unloaded until that page reports). The page bears a number
// of its own; the newest page sent to a client address is the one whose
// player plays there, and the commands queued for the page before it
// are dropped. Otherwise a status report, handed to the WMPClient of the slot
// the ClientAction names when that slot is itself a browser's media player
// and the report comes from the newest page sent to its client address; the
// report of an older page of that address (another tab or window, or another
// browser of the same computer) is answered with a page that stops that
// page's player and replaces its window with a page saying where the music
// went. A page request while the current player plays elsewhere answers
// nothing (the frame falls silent): the browser's page that played is gone,
// and the media players keep where it was for the browser's next page.
// Anything else is ignored and answers nothing. Throws what the media player
// throws.
void WMPClientPage(runtime::RuntimeState& state, web::RequestContext& r);

// The page of frame "hWMP" for the player in `slot`: the invisible player
// object (an <audio> element driven by the script "/kvoMusic/wmp_player3.js")
// and the form WMPStatus that reports its state, with the page's number,
// into frame "hWMPStatus" every second, the first report two seconds after
// the page has loaded.
std::string WMPPage(int slot, const std::string& page_number);

// The scripts that tell whether this browser can run the page's player:
// detectWindowsMedia() is true when the player can play audio, or, in a
// browser that runs VBScript, when the media-player control can be created.
std::string WMPDetectScript();

}  // namespace kvo::frames
