/*
 * Finds, creates and removes the plug-in's devices on a host of two generations, told apart by
 * gIsHS2: the older one is walked by index, the newer one by an enumerator. Creation goes from a
 * free or given code to a new host device, then to its fields and its first state. The searches
 * trap their failures and answer empty, null or 0, so a caller cannot tell a failure from nothing
 * found. AssignDevice lets errors from creating the device through to its caller.
 */
#include "runtime/devices/device_helpers.h"

#include <chrono>
#include <ctime>

#include "common/local_time.h"
#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "runtime/devices/host_calls.h"
#include "runtime/devices/host_version.h"
#include "runtime/host_log.h"

namespace kvo::runtime {
namespace {

constexpr std::int32_t kMiscSpecific = 0x4000;
constexpr std::int32_t kMiscAssigned = 0x10;
// The newer host's extra flag bits: bit 15 and every bit above it.
constexpr std::int32_t kMiscNewerHost = static_cast<std::int32_t>(0xFFFF8000u);

bool InterfaceMatches(const host::HostDevice& device, std::string_view interface_name) {
  return EqualsNoCase(ToText(device.Get("interface")), interface_name);
}

// Marks a new device the way both creation routines do.
void InitializeDevice(RuntimeState& state, std::int32_t ref, std::string_view code, std::string_view location,
                      std::string_view interface_name, std::int32_t misc) {
  const auto device = hsGetDevice(state, ref);
  if (!device) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  device->Set("location", Variant(location));
  device->Set("dev_type_string", Variant("virtual"));
  // A code "Q45" splits into hc "Q" and dc "45"; both are written before the calls below that
  // address the device by its code.
  device->Set("hc", Variant(code.substr(0, 1)));
  device->Set("dc", Variant(code.substr(1)));
  device->Set("interface", Variant(interface_name));
  device->Set("misc", Variant(misc));
  // Reads the flags back and adds the newer host's bits to what the device then holds: 0x4000
  // becomes 0xFFFFC000.
  if (state.gIsHS2) device->Set("misc", Variant(ToLong(device->Get("misc")) | kMiscNewerHost));
  state.host.Hs().SetDeviceStatus(code, kDeviceOff);
  state.host.Hs().SetDeviceString(code, "");
  state.host.Hs().SetDeviceLastChange(code, NowAsAutomationDate());
}

}  // namespace

std::shared_ptr<host::HostDevice> FindDeviceByInterface(RuntimeState& state, std::string_view interface_name) {
  constexpr std::string_view kName = "DeviceExistsByInterface";
  std::shared_ptr<host::HostDevice> found;
  TrapAndLog(state, kName, [&] {
    if (!state.gIsHS2) {
      const std::int32_t count = state.host.Hs().DeviceCount();
      // The older host's index runs from 1 to count inclusive. The inner trap passes over a device
      // that fails to read, and a match ends the loop.
      for (std::int32_t index = 1; index <= count && !found; ++index) {
        TrapAndLog(state, kName, [&] {
          auto device = hsGetDevice(state, index);
          if (device && InterfaceMatches(*device, interface_name)) found = std::move(device);
        });
      }
      return;
    }
    const auto enumerator = state.host.Hs().GetDeviceEnumerator();
    if (!enumerator) return;
    bool changed = true;
    // A pass during which the device count changed is followed by another try on the same
    // enumerator; the search ends after a pass that saw no change, or as soon as a device matches.
    // GetNext stands outside the inner trap, so its failure ends the whole search.
    while (changed && !found) {
      changed = false;
      while (!found && !enumerator->Finished()) {
        if (enumerator->CountChanged()) changed = true;
        auto device = enumerator->GetNext();
        TrapAndLog(state, kName, [&] {
          if (device && InterfaceMatches(*device, interface_name)) found = std::move(device);
        });
      }
    }
  });
  return found;
}

std::int32_t DeviceExistsByInterface(RuntimeState& state, std::string_view interface_name) {
  const auto device = FindDeviceByInterface(state, interface_name);
  std::int32_t ref = 0;
  // A ref that cannot be read leaves 0, the same answer as no device.
  if (device) TrapAndLog(state, "DeviceExistsByInterface", [&] { ref = ToLong(device->Get("ref")); });
  return ref;
}

std::string GetHouseCode(RuntimeState& state) {
  std::string code;
  TrapAndLog(state, "GetHouseCode", [&] {
    // On the older host the interface must match in its exact case, and a failing device ends the
    // search; the newer branch goes through FindDeviceByInterface, which ignores case and skips
    // such devices.
    if (!state.gIsHS2) {
      const std::int32_t count = state.host.Hs().DeviceCount();
      for (std::int32_t index = 1; index <= count; ++index) {
        const auto device = state.host.Hs().GetDevice(CheckedInteger(index));
        if (device && ToText(device->Get("interface")) == kPluginName) {
          code = ToText(device->Get("hc"));
          return;
        }
      }
      return;
    }
    const std::int32_t ref = DeviceExistsByInterface(state, kPluginName);
    if (ref != 0) code = ToText(state.host.Hs().GetDeviceByRef(ref)->Get("hc"));
  });
  return code;
}

std::string GetNewHouseCode(RuntimeState& state) {
  std::string code;
  TrapAndLog(state, "GetNewHouseCode", [&] {
    if (!state.host.HasCallback()) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
    const std::int32_t character = state.host.Callback().GetNextFreeIOCode();
    // The host answers 0 when no house code is free.
    if (character > 0 && character < 128) code = std::string(1, static_cast<char>(character));
  });
  return code;
}

std::int16_t TopDeviceUnit(RuntimeState& state) { return GetHSVersion(state) > 106100 ? 98 : 63; }

std::string FindUnusedDevice(RuntimeState& state, std::string_view house_code, bool from_top) {
  std::string code;
  TrapAndLog(state, "FindUnusedDevice", [&] {
    const int top = TopDeviceUnit(state);
    for (int step = 0; step < top; ++step) {
      // With a top of 63, from_top tries 63 down to 1, otherwise 1 up to 63.
      const int unit = from_top ? top - step : step + 1;
      const std::string candidate = std::string(house_code) + std::to_string(unit);
      const auto ref = LookUpDevice(state, candidate);
      // Only a negative reference means a free unit. An empty answer is a failed lookup, and
      // taking it as free could put a second device on a used code.
      if (ref && *ref < 0) {
        code = candidate;
        return;
      }
    }
  });
  return code;
}

std::string AssignSpecificDevice(RuntimeState& state, std::string_view code, std::string_view location,
                                 std::string_view name, std::string_view interface_name) {
  std::string result;
  TrapAndLog(state, "AssignSpecificDevice ", [&] {
    if (code.size() <= 1 || !IsNumeric(code.substr(1))) return;
    // An empty optional also differs from -1, so a failed lookup stops here just as an existing
    // device does.
    if (LookUpDevice(state, code) != -1) return;
    const std::int32_t ref = hsNewDevice(state, name.empty() ? code : name);
    InitializeDevice(state, ref, code, location, interface_name, kMiscSpecific);
    // Set last, so the code is answered only when the device was created and its fields were
    // written.
    result = std::string(code);
  });
  return result;
}

std::string AssignDevice(RuntimeState& state, std::string_view house_code, std::string_view location,
                         std::string_view name, std::string_view interface_name, bool from_top) {
  const std::string code = FindUnusedDevice(state, house_code, from_top);
  if (code.empty()) return {};
  const std::int32_t ref = hsNewDevice(state, name.empty() ? std::string_view(code) : name);
  InitializeDevice(state, ref, code, location, interface_name, kMiscAssigned);
  return code;
}

void DeleteDevice(RuntimeState& state, std::string_view code) {
  TrapAndLog(state, "DeleteDevice", [&] {
    const auto ref = LookUpDevice(state, code);
    if (!ref || *ref == -1) return;
    const auto device = hsGetDevice(state, *ref);
    if (!device) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
    // The looked-up number serves to fetch the device; the delete call gets the device's own ref
    // field.
    state.host.Hs().DeleteDevice(ToLong(device->Get("ref")));
  });
}

std::int16_t BoolToCheckbox(bool flag) noexcept { return flag ? 1 : 0; }

double NowAsAutomationDate() {
  const std::tm local = LocalNow();
  using namespace std::chrono;
  const sys_days day = year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                       std::chrono::day{static_cast<unsigned>(local.tm_mday)};
  const sys_days epoch = year{1899} / December / 30;
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  // Whole days plus the elapsed part of the day: noon on 1 January 1900 lies 2 days after the
  // epoch and gives 2.5.
  return static_cast<double>((day - epoch).count()) + seconds / 86400.0;
}

}  // namespace kvo::runtime
