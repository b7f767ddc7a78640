/*
 * Creates the devices of the role codes and switches devices on and off. UpdateCompositeStatus
 * writes the player's device first, then scans the enabled slots' devices of the same kind to
 * decide the composite's state, so that state is worked out from the host's devices and not from a
 * counter kept here.
 */
#include "runtime/devices/role_devices.h"

#include "common/vb.h"
#include "platform/host/host_application.h"
#include "runtime/devices/device_helpers.h"
#include "runtime/devices/device_layout.h"
#include "runtime/host_log.h"

namespace kvo::runtime {
namespace {

constexpr const char* kRoleDeviceLocation = "CDJ";

}  // namespace

namespace devices {

void CreateTTFDevices(RuntimeState& state, const std::vector<std::string>& codes) noexcept {
  for (std::size_t item = 0; item < codes.size(); ++item) {
    TrapAndLog(state, "CreateTTFDevices", [&] {
      const std::string& code = codes[item];
      if (code.empty()) return;
      // Names and codes pair up by position: item 0 is CURRENT_SONG_DEVICE, while item 16 is named
      // by its own code.
      const std::string name = item < kRoleDeviceNames.size() ? kRoleDeviceNames[item] : code;
      AssignSpecificDevice(state, code, kRoleDeviceLocation, name, "");
    });
  }
}

}  // namespace devices

void UpdateCompositeStatus(RuntimeState& state, std::string_view device_code, std::int32_t status) noexcept {
  TrapAndLog(state, "UpdateCompositeStatus", [&] {
    if (state.gHouseCode.empty()) return;
    // What follows the first character is the unit: "Q6" gives 6, which is even and so means
    // Playlist Status and composite unit 2.
    const std::int16_t unit = ToInteger(Variant(device_code.substr(device_code.empty() ? 0 : 1)));
    const PlayerDevice kind = unit % 2 != 0 ? PlayerDevice::Status : PlayerDevice::PlaylistStatus;
    const std::string composite =
        state.gHouseCode + std::to_string(kind == PlayerDevice::Status ? kAnyPlayerUnit : kAnyPlaylistUnit);
    // Must precede the scan, which reads this device back through IsON.
    state.host.Hs().SetDeviceStatus(device_code, status);
    bool any_on = false;
    for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
      if (!state.slots.gPlayerEnabled[slot]) continue;
      // A slot without a device of its own there is not looked at.
      const std::string code = PlayerDeviceCode(state, slot, kind);
      if (code.empty() || !state.host.Hs().IsON(code)) continue;
      // One device that is on settles the matter, so the scan stops here.
      any_on = true;
      if (!state.host.Hs().IsON(composite)) state.host.Hs().SetDeviceStatus(composite, kDeviceOn);
      break;
    }
    // Asks isOff rather than negating IsON, so a composite in neither state is set to off as well.
    if (!any_on && !state.host.Hs().isOff(composite)) state.host.Hs().SetDeviceStatus(composite, kDeviceOff);
  });
}

void ToggleDevice(RuntimeState& state, std::string_view device_code) {
  state.host.Hs().SetDeviceStatus(device_code, state.host.Hs().IsON(device_code) ? kDeviceOff : kDeviceOn);
}

}  // namespace kvo::runtime
