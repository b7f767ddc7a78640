#pragma once

#include <span>
#include <string_view>

#include "runtime/runtime_state.h"
#include "web/frame_table.h"
#include "web/request_context.h"

namespace kvo::host {
class WebRequest;
class WebResponse;
}  // namespace kvo::host

namespace kvo::web {

using runtime::RuntimeState;

// Builds the answer to one browser request into gPageBuffer: the host web
// site's settings, user and touch-screen steps, the request state, and the
// builder of the table's row for the query value Frame (a value without a
// row is logged as "Frame X not recognized"). Each step is trapped and
// logged as "ProcessASP " and its step marker; never throws.
void ProcessASP(RuntimeState& state, RequestContext& r, host::WebRequest& request, host::WebResponse& response,
                FrameTable frames) noexcept;

// Counts a request of the player's slot in its recent web activity, which
// the heartbeat lowers.
void CountWebActivity(RuntimeState& state, int slot);

// Appends "</HEAD><BODY " and the background attributes of the style
// settings to gPageBuffer, leaving the tag open for the caller's attributes.
void WriteBodyTag(RuntimeState& state, RequestContext& r);

}  // namespace kvo::web
