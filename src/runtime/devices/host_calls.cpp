/*
 * Gives the two host generations one set of functions; where their calls differ, gIsHS2 picks the
 * form. References and indexes share one 32-bit type here, so a number is good only for the
 * generation that gave it. The lookups and the two lists trap their failures, while hsGetDevice,
 * hsNewDevice and hsGetDeviceCode let exceptions through to the caller.
 */
#include "runtime/devices/host_calls.h"

#include "common/vb.h"
#include "platform/host/host_application.h"
#include "runtime/devices/device_log.h"
#include "runtime/host_log.h"

namespace kvo::runtime {

std::shared_ptr<host::HostDevice> hsGetDevice(RuntimeState& state, std::int32_t ref) {
  if (state.gIsHS2) return state.host.Hs().GetDeviceByRef(ref);
  // The older host takes a 16-bit index: 32767 passes, 32768 throws before the host is called.
  return state.host.Hs().GetDevice(CheckedInteger(ref));
}

std::int32_t hsNewDevice(RuntimeState& state, std::string_view name) {
  return state.gIsHS2 ? state.host.Hs().NewDeviceRef(name) : state.host.Hs().NewDevice(name);
}

std::optional<std::int32_t> LookUpDevice(RuntimeState& state, std::string_view code) {
  // Stays nullopt when the trapped call throws, because the assignment is then not reached.
  std::optional<std::int32_t> ref;
  TrapAndLog(state, "hsDeviceExists " + std::string(code),
             [&] { ref = state.gIsHS2 ? state.host.Hs().DeviceExistsRef(code) : state.host.Hs().DeviceExists(code); });
  return ref;
}

std::int32_t hsDeviceExists(RuntimeState& state, std::string_view code) {
  return LookUpDevice(state, code).value_or(-1);
}

std::vector<std::shared_ptr<host::HostObject>> WalkEnumerator(const std::shared_ptr<host::HostEnumerator>& enumerator) {
  std::vector<std::shared_ptr<host::HostObject>> objects;
  if (!enumerator) return objects;
  // A count change seen in one pass asks for another; objects already collected are kept, and the
  // loop ends after a pass that saw no change.
  bool changed = true;
  while (changed) {
    changed = false;
    while (!enumerator->Finished()) {
      if (enumerator->CountChanged()) changed = true;
      if (auto object = enumerator->GetNext()) objects.push_back(std::move(object));
    }
  }
  return objects;
}

DeviceList hsGetDeviceList(RuntimeState& state) {
  DeviceList list;
  TrapAndLog(state, "hsGetDeviceList", [&] {
    list = state.gIsHS2 ? WalkEnumerator(state.host.Hs().GetDeviceEnumerator()) : state.host.Hs().GetDeviceList();
  });
  return list;
}

EventList hsGetEventList(RuntimeState& state) {
  EventList list;
  TrapAndLogNumber(state, "hsGetEventList", [&] {
    list = state.gIsHS2 ? WalkEnumerator(state.host.Hs().GetEventEnumerator()) : state.host.Hs().GetEventList();
  });
  return list;
}

std::string hsGetDeviceCode(RuntimeState& state, std::string_view location, std::string_view name) {
  return state.host.Hs().GetDeviceCode(std::string(location) + " " + std::string(name));
}

}  // namespace kvo::runtime
