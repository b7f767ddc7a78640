#include "runtime/devices/device_helpers.h"

#include "common/text.h"
#include "common/vb.h"
#include "platform/host/host_application.h"
#include "runtime/host_log.h"

namespace kvo::runtime {

std::int32_t DeviceExistsByInterface(RuntimeState& state, std::string_view interface_name) {
  auto enumerator = state.hs->GetDeviceEnumerator();
  if (!enumerator) return 0;
  while (!enumerator->Finished()) {
    const auto device = enumerator->GetNext();
    if (device && EqualsNoCase(ToText(device->Get("interface")), interface_name)) {
      return ToLong(device->Get("ref"));
    }
  }
  return 0;
}

std::string GetHouseCode(RuntimeState& state) {
  std::string code;
  TrapAndLog(state, "GetHouseCode", [&] {
    if (!state.gIsHS2) {
      const std::int32_t count = state.hs->DeviceCount();
      for (std::int32_t index = 1; index <= count; ++index) {
        const auto device = state.hs->GetDevice(CheckedInteger(index));
        if (device && ToText(device->Get("interface")) == kPluginName) {
          code = ToText(device->Get("hc"));
          return;
        }
      }
      return;
    }
    const std::int32_t ref = DeviceExistsByInterface(state, kPluginName);
    if (ref != 0) code = ToText(state.hs->GetDeviceByRef(ref)->Get("hc"));
  });
  return code;
}

}  // namespace kvo::runtime
