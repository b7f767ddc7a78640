#pragma once

#include <chrono>
#include <string>

#include "runtime/runtime_state.h"
#include "web/frame_table.h"

namespace kvo {
class CWaitNDispatch;
}

namespace kvo::host {
class WebRequest;
class WebResponse;
}  // namespace kvo::host

namespace kvo::web {

using runtime::RuntimeState;

// Holds a web request until another party releases it, then builds its page
// as the web entry does, without the one-request-at-a-time guard. Host
// thread only; Release may come from a message sent to the host thread
// during the hold.
class aspWait {
 public:
  static constexpr std::chrono::milliseconds kHold{10000};
  static constexpr std::chrono::milliseconds kAfterHold{100};

  // The frames of the program, as the web entry builds them.
  aspWait(RuntimeState& state, FrameTable frames) : state_(state), frames_(frames) {}
  aspWait(const aspWait&) = delete;
  aspWait& operator=(const aspWait&) = delete;

  // Waits up to ten seconds (Release ends that early), then 100 ms more,
  // meanwhile serving sent messages only; then builds the request's page in a
  // request context of its own, so a request that is being built keeps its
  // state and page, and returns the page. `key` is listed in gAspWaitList
  // (its entry releases this hold) until Wait returns. Throws VbError when
  // this object is already waiting.
  std::string Wait(host::WebRequest& request, host::WebResponse& response, const std::string& key);

  // Ends the current hold. Throws VbError (object not set) outside a hold.
  void Release();

 private:
  RuntimeState& state_;
  FrameTable frames_;
  CWaitNDispatch* current_ = nullptr;
};

}  // namespace kvo::web
