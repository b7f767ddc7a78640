#include "web/process_asp.h"

#include <array>
#include <string>

#include "platform/host/web_request.h"
#include "runtime/host_log.h"
#include "web/monitor.h"
#include "web/request_status.h"
#include "web/site_settings.h"

namespace kvo::web {
namespace {

constexpr std::array<FrameRow, 17> kFrameTable{{
    {"", "CorvaneHTML"},
    {"B1", "BackgroundFrame"},
    {"B2", "BackgroundFrame"},
    {"R0", "CorvaneR0"},
    {"R1C1A", "HandleGraphicButton"},
    {"R1C1B", "CorvaneR1C1B"},
    {"R1C2A", "CorvaneR1C2A"},
    {"R1C2B", "CorvaneR1C2B"},
    {"R1C2C", "CorvaneR1C2C"},
    {"R1C2V", "CorvaneR1C2V"},
    {"R2A", "CorvaneR2A"},
    {"R2B", "CorvaneR2B"},
    {"Monitor", "CorvaneMonitor"},
    {"Window", "CorvaneWindow"},
    {"Playlist", "PlaylistFrameAction"},
    {"Picker", "CorvanePicker"},
    {"WMP", "WMPClientPage"},
}};

void Dispatch(RuntimeState& state) {
  for (const FrameRow& row : kFrameTable) {
    if (row.frame != state.gFrame) continue;
    const auto builder = state.frame_builders.find(std::string(row.builder));
    // A frame whose page is not built in answers an empty page.
    if (builder != state.frame_builders.end() && builder->second) builder->second(state);
    return;
  }
  runtime::hsWriteLog(state, runtime::kLogSource, "Frame " + state.gFrame + " not recognized");
}

}  // namespace

std::span<const FrameRow> FrameTable() noexcept { return kFrameTable; }

void InstallWebFramework(RuntimeState& state) {
  state.web_process_asp = &ProcessASP;
  state.frame_builders["CorvaneMonitor"] = [](RuntimeState& s) { CorvaneMonitor(s); };
}

namespace {
constexpr std::int16_t kMaxWebActivity = 5;
}  // namespace

void ProcessASP(RuntimeState& state, host::WebRequest& request, host::WebResponse& response) noexcept {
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
  runtime::TrapAndLog(state, "ProcessASP 5", [&] { Dispatch(state); });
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
