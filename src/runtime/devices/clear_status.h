#pragma once

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The start-up reset of the plug-in's devices: the playlist devices from the
// highest unit (gMaxDeviceUnit) down to 41 lose their strings, the scan
// ending at the first unit without a device; every device of units 1 to 40
// gets value 0, an empty string and status off (units without a device are
// passed over). Nothing happens without a house code. Failures are logged as
// "ClearHSStatus" and the next device is done.
void ClearHSStatus(RuntimeState& state) noexcept;

}  // namespace kvo::runtime
