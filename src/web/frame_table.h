#pragma once

// The frames a browser request can name: each row pairs the query value
// Frame with the builder of its page. The program hands its table to the web
// entry (ProcessASP); tests hand their own.

#include <functional>
#include <span>
#include <string_view>

#include "runtime/runtime_state.h"
#include "web/request_context.h"

namespace kvo::web {

using runtime::RuntimeState;

// Appends a frame's page or action answer to the request's page buffer
// (request.gPageBuffer). An empty builder answers an empty page.
using FrameBuilder = std::function<void(RuntimeState& state, RequestContext& request)>;

struct FrameRow {
  std::string_view frame;  // compared exactly (letter case included); "" is the frame set
  FrameBuilder builder;
};

using FrameTable = std::span<const FrameRow>;

}  // namespace kvo::web
