/*
 * Resets the plug-in's host devices in two passes, playlist units from the top down and then the
 * low units upward, with each writing call trapped by itself so that one failure leaves the rest
 * of the reset running.
 */
#include "runtime/devices/clear_status.h"

#include <string>

#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "runtime/devices/device_helpers.h"
#include "runtime/devices/host_calls.h"
#include "runtime/host_log.h"

namespace kvo::runtime {
namespace {

constexpr int kLowestPlaylistScanUnit = 41;
constexpr int kHighestPlayerUnit = 40;

}  // namespace

void ClearHSStatus(RuntimeState& state) noexcept {
  constexpr std::string_view kName = "ClearHSStatus";
  if (state.gHouseCode.empty()) return;
  for (int unit = state.gMaxDeviceUnit; unit >= kLowestPlaylistScanUnit; --unit) {
    const std::string code = state.gHouseCode + std::to_string(unit);
    // Playlist devices are handed out from the top unit down, so the first gap ends this scan; the
    // player units below may have gaps, which are merely skipped.
    if (hsDeviceExists(state, code) < 0) break;
    TrapAndLog(state, kName, [&] { state.host.Hs().SetDeviceString(code, ""); });
  }
  for (int unit = 1; unit <= kHighestPlayerUnit; ++unit) {
    const std::string code = state.gHouseCode + std::to_string(unit);
    if (hsDeviceExists(state, code) < 0) continue;
    TrapAndLog(state, kName, [&] {
      if (!state.host.HasCallback()) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
      state.host.Callback().ValueChangeEvent(code, 0);
    });
    TrapAndLog(state, kName, [&] { state.host.Hs().SetDeviceString(code, ""); });
    TrapAndLog(state, kName, [&] { state.host.Hs().SetDeviceStatus(code, kDeviceOff); });
  }
}

}  // namespace kvo::runtime
