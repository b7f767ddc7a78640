#pragma once

// The frames a browser request can name: each row pairs the query value
// Frame with the builder of its page and the rule of which of its requests
// change something. The program hands its table to the web entry
// (ProcessASP, RequestChangesState); tests hand their own.

#include <functional>
#include <span>
#include <string_view>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::host {
class WebRequest;
}  // namespace kvo::host

namespace kvo::web {

using runtime::RuntimeState;

// Appends a frame's page or action answer to the request's page buffer
// (request.gPageBuffer). An empty builder answers an empty page.
using FrameBuilder = std::function<void(RuntimeState& state, RequestContext& request)>;

// True when answering the request changes something in the house: a
// player's command or playlist, a choice kept for the browser, what is
// queued for the browser handed to it, the browser's player taken by a new
// page. Reads the request's query values as the frame's builder reads them,
// and nothing else; any thread (request_changes.h has the rules several
// frames share).
using ChangeRule = bool (*)(const host::WebRequest& request);

struct FrameRow {
  std::string_view frame;  // compared exactly (letter case included); "" is the frame set
  FrameBuilder builder;
  ChangeRule changes = nullptr;  // none: every request of the frame changes something
};

using FrameTable = std::span<const FrameRow>;

// The row of `frame` (compared as FrameRow says); null when there is none.
inline const FrameRow* FindFrameRow(FrameTable frames, std::string_view frame) noexcept {
  for (const FrameRow& row : frames) {
    if (row.frame == frame) return &row;
  }
  return nullptr;
}

}  // namespace kvo::web
