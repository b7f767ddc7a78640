#pragma once

// Finding, creating and deleting the host devices of the plug-in, on both
// host generations. Host thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/host_objects.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Location and interface of the plug-in's player and playlist devices.
inline constexpr const char* kDeviceLocation = "Music";
inline constexpr const char* kDeviceInterface = "kvoMusic";

// Host device status values.
inline constexpr std::int32_t kDeviceOn = 2;
inline constexpr std::int32_t kDeviceOff = 3;

// The first host device whose interface is `interface_name` (compared without
// case); nullptr when there is none. A device that cannot be read is logged as
// "DeviceExistsByInterface" and skipped; so is a failure of the whole search.
std::shared_ptr<host::HostDevice> FindDeviceByInterface(RuntimeState& state, std::string_view interface_name);

// Reference of that device (its "ref" field), 0 when there is none.
std::int32_t DeviceExistsByInterface(RuntimeState& state, std::string_view interface_name);

// The house code letter of the plug-in's devices; empty when it has none.
// A failure is logged as "GetHouseCode" and gives the empty text.
std::string GetHouseCode(RuntimeState& state);

// A free house code letter from the host; empty when the host has none to
// give. A failure is logged as "GetNewHouseCode".
std::string GetNewHouseCode(RuntimeState& state);

// The highest unit the plug-in's devices may use on this host: 98 when the
// host's version number is above 106100, else 63.
std::int16_t TopDeviceUnit(RuntimeState& state);

// The first code of the house code without a device, searched from the top
// unit down (from_top) or from unit 1 up; empty when every unit is taken. A
// unit whose lookup fails counts as taken. A failure is logged as "FindUnusedDevice".
std::string FindUnusedDevice(RuntimeState& state, std::string_view house_code, bool from_top);

// Creates a virtual device at `code` (a letter and a number) named `name`, or
// by the code when name is empty, status off, empty string; returns the code.
// Creates nothing and returns empty when the code is malformed or a device
// has it (or the lookup failed). A failure is logged as "AssignSpecificDevice ".
std::string AssignSpecificDevice(RuntimeState& state, std::string_view code, std::string_view location,
                                 std::string_view name, std::string_view interface_name);

// Creates a virtual device at the first free unit of the house code; returns
// its code, or empty when no unit is free. Throws what the host throws.
std::string AssignDevice(RuntimeState& state, std::string_view house_code, std::string_view location,
                         std::string_view name, std::string_view interface_name, bool from_top);

// Deletes the device of that code when there is one; a failed lookup deletes
// nothing. A failure is logged as "DeleteDevice".
void DeleteDevice(RuntimeState& state, std::string_view code);

// 1 for a true flag, 0 for a false one (check boxes of the setup window).
std::int16_t BoolToCheckbox(bool flag) noexcept;

// Now as an automation date: days since 30 December 1899, local time.
double NowAsAutomationDate();

}  // namespace kvo::runtime
