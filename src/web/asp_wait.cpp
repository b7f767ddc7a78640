/*
 * Parks a web request on the host thread, then builds its page. While it is parked, current_
 * points at the running wait and gAspWaitList holds a callback to Release, which cancels that
 * wait.
 */
#include "web/asp_wait.h"

#include "common/event_loop.h"
#include "common/vb_error.h"
#include "common/wait_n_dispatch.h"
#include "platform/host/host_callback.h"
#include "web/process_asp.h"

namespace kvo::web {

std::string aspWait::Wait(host::WebRequest& request, host::WebResponse& response, const std::string& key) {
  if (current_ != nullptr) {
    throw VbError(CWaitNDispatch::kErrNotReentrant,
                  "This function is not reentrant. If you want to wait for a second period use a new object",
                  "CWaitNDispatch");
  }
  if (!state_.host.HasCallback()) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  {
    CWaitNDispatch wait(state_.host.Callback().Loop().SentQueue());
    current_ = &wait;
    state_.web.gAspWaitList[key] = [this] { Release(); };
    // Declared after `wait`, so it is destroyed first, also when a wait throws: current_ and the
    // list entry are gone before the object they lead to.
    struct Leave {
      aspWait& self;
      const std::string& key;
      ~Leave() {
        self.current_ = nullptr;
        self.state_.web.gAspWaitList.erase(key);
      }
    } leave{*this, key};
    wait.Wait(static_cast<std::int32_t>(kHold.count()));
    wait.Wait(static_cast<std::int32_t>(kAfterHold.count()));
  }

  // The held request gets a request context of its own.
  RequestContext held;
  // Runs after the block above has ended, so Release throws from here on.
  ProcessASP(state_, held, request, response, frames_);
  return held.gPageBuffer.Value();
}

void aspWait::Release() {
  if (current_ == nullptr) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  current_->Cancel();
}

}  // namespace kvo::web
