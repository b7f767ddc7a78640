/*
 * Finds the row for the request's Frame and lets that row's rule decide; the shared rules at the
 * end fit the row's `changes` member.
 */
#include "web/request_changes.h"

#include "platform/host/web_request.h"
#include "runtime/host_log.h"

namespace kvo::web {

bool RequestChangesState(FrameTable frames, const host::WebRequest& request) noexcept {
  try {
    const FrameRow* row = FindFrameRow(frames, runtime::QueryItem(request, "Frame"));
    return row == nullptr || row->changes == nullptr || row->changes(request);
  } catch (...) {
    // A lookup or rule that throws counts as a change, the strict answer, and keeps the noexcept
    // promise.
    return true;
  }
}

bool ChangesNothing(const host::WebRequest& /*request*/) noexcept { return false; }

bool ChangesAlways(const host::WebRequest& /*request*/) noexcept { return true; }

bool ChangesWithItsAction(const host::WebRequest& request) {
  return !runtime::QueryItem(request, "ClientAction").empty();
}

}  // namespace kvo::web
