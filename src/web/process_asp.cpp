#include "web/process_asp.h"

#include <string>

#include "platform/host/web_request.h"
#include "runtime/host_log.h"
#include "web/request_status.h"
#include "web/site_settings.h"

namespace kvo::web {
namespace {

void Dispatch(RuntimeState& state, FrameTable frames) {
  for (const FrameRow& row : frames) {
    if (row.frame != state.gFrame) continue;
    if (row.builder) row.builder(state);
    return;
  }
  runtime::hsWriteLog(state, runtime::kLogSource, "Frame " + state.gFrame + " not recognized");
}

}  // namespace

namespace {
constexpr std::int16_t kMaxWebActivity = 5;
}  // namespace

void ProcessASP(RuntimeState& state, host::WebRequest& request, host::WebResponse& response,
                FrameTable frames) noexcept {
  runtime::TrapAndLog(state, "ProcessASP 0", [&] {
    state.gPageBuffer.Reset();
    state.gRequest = &request;
    state.gResponse = &response;
  });
  runtime::TrapAndLog(state, "ProcessASP 2", [&] {
    XStartMiscFunctionsASP(state);
    XSecurityCheck(state);
    state.gTouchScreen = xStartHeaderASP(state);
  });
  runtime::TrapAndLog(state, "ProcessASP 3", [&] { GetCurrentStatus(state); });
  runtime::TrapAndLog(state, "ProcessASP 4", [&] {
    // Recent web activity of the request's player; the heartbeat lowers it.
    std::int16_t& activity = state.gWebActivity.at(static_cast<std::size_t>(state.gCurrentPlayer));
    if (activity < kMaxWebActivity) ++activity;
  });
  runtime::TrapAndLog(state, "ProcessASP 5", [&] { Dispatch(state, frames); });
  runtime::TrapAndLog(state, "ProcessASP 6", [&] {
    state.gRequest = nullptr;
    state.gResponse = nullptr;
  });
}

void WriteBodyTag(RuntimeState& state) {
  state.gPageBuffer.Add("</HEAD><BODY ");
  if (!state.gStyle.bga.empty()) {
    state.gPageBuffer.Add("bgcolor='#000000' background='" + state.gBakPath + state.gStyle.rbc + state.gStyle.bga +
                          "_bg.gif'");
  } else {
    state.gPageBuffer.Add("bgcolor='" + state.gStyle.bca + "'");
  }
}

}  // namespace kvo::web
