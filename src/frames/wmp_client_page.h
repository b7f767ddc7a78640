#pragma once

// The request of the hidden frame "hWMP" (Frame "WMP"): the page of a
// browser's media player, and the status reports that page posts. Host
// thread, inside one request.

#include <string>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::frames {

// For a request whose current player is a media player slot playing in the
// browser: with an empty ClientAction, the page of that slot's player, which
// bears a number of its own (runtime/media/player_pages.h says which page of
// a browser holds the player) and is never kept (Cache-Control: no-store: a
// window gone back to asks for a new page). Otherwise a request of such a
// page, whose ClientAction names the slot of a browser's media player and
// whose "page" its number, by its "event":
// - "take": the page takes the browser's player as it loads, where the house
//   lets it (runtime/media/player_pages.h): with "before", the page its tab
//   showed before, and "again" = "1" when this page is that tab's page made
//   again from its history. What was queued for the page before is dropped,
//   and the media players keep where that page was for this one; a page
//   that cannot take it is answered as one aside.
// - "here": the household's click on "Play here instead" in the window of
//   a page aside: the player is given to that window, answered "back".
// - "left": the page goes away (taken also while another player is
//   current), its last report with it.
// - "waiting": a page aside asks whether the player comes back to it; the
//   answer is "back" when it does, "silent" while the page that holds it
//   has not been heard from for a while, "closed" once that page went and no
//   page goes on with the music.
// - none: a status report. The page that holds the player hands it to the
//   WMPClient of its slot; a page aside is answered with a page that stops
//   its player and replaces its window with one saying where the music went;
//   a page that left (shown again from the back/forward cache a moment
//   before it loads its window anew) is answered nothing, and its report
//   changes nothing.
// Before a page's request is answered, the music a browser closed pauses
// (runtime/media/closed_music.h).
// A page request while the current player plays elsewhere answers nothing
// (the frame falls silent), and the page's other requests are then ignored,
// as is anything else. Throws what the media player throws.
void WMPClientPage(runtime::RuntimeState& state, web::RequestContext& r);

// The page of frame "hWMP" for the player in `slot`: the invisible player
// object (an <audio> element driven by the script "/kvoMusic/wmp_player6.js")
// and the form WMPStatus that reports its state, with the page's number,
// into frame "hWMPStatus". Its scripts are served files: "wmp_detect.js"
// tells whether this browser can run the player, "wmp_page2.js" asks to take
// the browser's player as the page loads and reports every second from two
// seconds after that; what they need of the page (its slot and number) is
// in the form.
std::string WMPPage(int slot, const std::string& page_number);

}  // namespace kvo::frames
