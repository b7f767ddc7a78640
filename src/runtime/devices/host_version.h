#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// major * 100000 + minor * 1000 + build of a dotted version text; 0 with fewer
// than three parts. Each part is a 16-bit number, and so is minor * 1000:
// throws VbError kErrOverflow for a minor number above 32.
std::int32_t HostVersionNumber(std::string_view version_text);

// The host's version number; a failure is logged as "GetHSVersion" and gives 0.
std::int32_t GetHSVersion(RuntimeState& state);

// True when the first character of the version text, read as a digit, is above 1.
bool IsNewerHostGeneration(std::string_view version_text) noexcept;

}  // namespace kvo::runtime
