#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Reference of the first device whose interface is `interface_name` (compared
// without case), 0 when there is none.
std::int32_t DeviceExistsByInterface(RuntimeState& state, std::string_view interface_name);

// The house code letter of the plug-in's devices; empty when it has none.
// A failure is logged as "GetHouseCode" and gives the empty text.
std::string GetHouseCode(RuntimeState& state);

}  // namespace kvo::runtime
