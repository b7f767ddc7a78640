/*
 * Hands the message over as a callable, so that pending_error is read when the text is built, not
 * before the step runs.
 */
#include "runtime/devices/device_log.h"

#include <string>

#include "runtime/host_log.h"

namespace kvo::runtime {

bool TrapAndLogNumber(RuntimeState& state, std::string_view name, const std::function<void()>& step) noexcept {
  return TrapWith(
      state, [&] { return std::string(name) + std::to_string(state.pending_error.number); }, step);
}

}  // namespace kvo::runtime
