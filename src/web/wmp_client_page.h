#pragma once

// The request of the hidden frame "hWMP" (Frame "WMP"): the page of a
// browser's media player, and the status reports that page posts.

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::web {

// For a request whose current player is a media player slot playing in the
// browser: with an empty ClientAction, the page (not built yet: nothing is
// written); otherwise a status report, handed to the WMPClient of the slot
// the ClientAction names when that slot is itself a browser's media player.
// Anything else is ignored. Throws what the media player throws.
void WMPClientPage(runtime::RuntimeState& state, RequestContext& r);

}  // namespace kvo::web
