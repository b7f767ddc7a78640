#pragma once

#include <string>

#include "runtime/runtime_state.h"
#include "web/frame_table.h"

namespace kvo::host {
class WebRequest;
class WebResponse;
}  // namespace kvo::host

namespace kvo::plugin {

using runtime::RuntimeState;

// The web entry: builds one request's page from the frame table under the
// one-request-at-a-time guard; a request that arrives while another is built,
// or while the library database is disconnected, gets the retry page. Never
// throws.
std::string CorvaneAsp(RuntimeState& state, host::WebRequest& request, host::WebResponse& response,
                       web::FrameTable frames);

// The page that resubmits the request's six values after half a second.
std::string RetryPage(const host::WebRequest& request);

}  // namespace kvo::plugin
