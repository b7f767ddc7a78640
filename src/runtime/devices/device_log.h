#pragma once

#include <functional>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Runs one trapped step like TrapAndLog, but the log line's message is `name`
// directly followed by the error number ("DefineTimeEvent91"). Returns false
// when the step failed.
bool TrapAndLogNumber(RuntimeState& state, std::string_view name, const std::function<void()>& step) noexcept;

}  // namespace kvo::runtime
