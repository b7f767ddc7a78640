/*
 * Answers one browser request by running a fixed series of steps over its RequestContext. The
 * site's settings and user come first, then the player's status, and last the frame builder, which
 * works from what those steps stored. Each step has a trap of its own, so one that fails is logged
 * and the next still runs on the values that stand. The page text gathers in gPageBuffer, which is
 * emptied at the start and left for the caller to read.
 */
#include "web/process_asp.h"

#include <string>

#include "common/text.h"
#include "platform/host/web_request.h"
#include "runtime/host_log.h"
#include "web/request_status.h"
#include "web/site_settings.h"

namespace kvo::web {
namespace {

void Dispatch(RuntimeState& state, RequestContext& r, FrameTable frames) {
  const FrameRow* row = FindFrameRow(frames, r.gFrame);
  if (row == nullptr) {
    runtime::hsWriteLog(state, runtime::kLogSource, "Frame " + r.gFrame + " not recognized");
  } else if (row->builder) {
    row->builder(state, r);
  }
}

}  // namespace

namespace {
constexpr std::int16_t kMaxWebActivity = 5;
}  // namespace

void ProcessASP(RuntimeState& state, RequestContext& r, host::WebRequest& request, host::WebResponse& response,
                FrameTable frames) noexcept {
  runtime::TrapAndLog(state, "ProcessASP 0", [&] {
    r.gPageBuffer.Reset();
    r.gRequest = &request;
    r.gResponse = &response;
  });
  runtime::TrapAndLog(state, "ProcessASP 2", [&] {
    // The settings must be read first: XSecurityCheck needs the security mode and database path,
    // xStartHeaderASP the touch-screen addresses.
    XStartMiscFunctionsASP(state, r);
    XSecurityCheck(state, r);
    r.gTouchScreen = xStartHeaderASP(state, r);
  });
  runtime::TrapAndLog(state, "ProcessASP 3", [&] { GetCurrentStatus(state, r); });
  runtime::TrapAndLog(state, "ProcessASP 4", [&] { CountWebActivity(state, r.gCurrentPlayer); });
  // GetCurrentStatus has to come before this, since it sets the gFrame that Dispatch looks up.
  runtime::TrapAndLog(state, "ProcessASP 5", [&] { Dispatch(state, r, frames); });
  // Apart from the builder's trap, so the pointers are cleared even when the builder failed.
  runtime::TrapAndLog(state, "ProcessASP 6", [&] {
    r.gRequest = nullptr;
    r.gResponse = nullptr;
  });
}

void CountWebActivity(RuntimeState& state, int slot) {
  // A slot outside the table, a negative one included, makes at() throw; within ProcessASP the
  // trap catches it.
  std::int16_t& activity = state.gWebActivity.at(static_cast<std::size_t>(slot));
  if (activity < kMaxWebActivity) ++activity;
}

void WriteBodyTag(RuntimeState& state, RequestContext& r) {
  r.gPageBuffer.Add("</HEAD><BODY ");
  if (!state.settings.gStyle.bga.empty()) {
    r.gPageBuffer.Add("bgcolor='#000000' background='" +
                      HtmlEscape(state.settings.gBakPath + state.settings.gStyle.rbc + state.settings.gStyle.bga) +
                      "_bg.gif'");
  } else {
    r.gPageBuffer.Add("bgcolor='" + HtmlEscape(state.settings.gStyle.bca) + "'");
  }
}

}  // namespace kvo::web
