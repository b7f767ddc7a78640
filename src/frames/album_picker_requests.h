#pragma once

// The album picker pages' requests (Frame "Picker"): add an album or a
// track to the current player's playlist, clear it, or save it as a .pla
// playlist with its .m3u twin. Every request is answered with a page that
// sends the browser back. Host thread, inside one request.

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::frames {

void CorvanePicker(runtime::RuntimeState& state, web::RequestContext& r);

}  // namespace kvo::frames
