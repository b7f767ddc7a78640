#pragma once

// The device and event calls whose form differs between the two host
// generations (gIsHS2): the newer host addresses a device by its reference
// number and lists through enumerators, the older one by its index and hands
// out ready-made lists. A device reference here is the one of the running
// generation; a negative value means no device. Host thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_objects.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

using DeviceList = std::vector<std::shared_ptr<host::HostDevice>>;
using EventList = std::vector<std::shared_ptr<host::HostEvent>>;

// The device of that reference (newer host) or index (older host). Throws
// what the host throws (an index beyond 16 bits overflows).
std::shared_ptr<host::HostDevice> hsGetDevice(RuntimeState& state, std::int32_t ref);

// Creates a device of that name; its reference or index. Throws what the host throws.
std::int32_t hsNewDevice(RuntimeState& state, std::string_view name);

// The reference or index of the device with that code, -1 when there is none.
// A failed lookup is logged as "hsDeviceExists " and the code, and counts as
// no device (-1).
std::int32_t hsDeviceExists(RuntimeState& state, std::string_view code);

// The same lookup, with a failure (logged as above) given as nullopt, so that
// a caller can tell "no device" from "not known".
std::optional<std::int32_t> LookUpDevice(RuntimeState& state, std::string_view code);

// Every device (every event) of the host, in the host's order. A failure is
// logged ("hsGetDeviceList"; "hsGetEventList" followed by the error number)
// and gives an empty list.
DeviceList hsGetDeviceList(RuntimeState& state);
EventList hsGetEventList(RuntimeState& state);

// The walk of a newer host's enumerator: every object it gives, walked again
// (without restarting it) while it reports a count change. Throws what the
// enumerator throws.
std::vector<std::shared_ptr<host::HostObject>> WalkEnumerator(const std::shared_ptr<host::HostEnumerator>& enumerator);

// The code of the device whose full name is location, a blank and name; empty
// when there is none. Throws what the host throws.
std::string hsGetDeviceCode(RuntimeState& state, std::string_view location, std::string_view name);

}  // namespace kvo::runtime
