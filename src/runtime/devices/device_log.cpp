#include "runtime/devices/device_log.h"

#include <string>

#include "common/trap.h"
#include "runtime/host_log.h"

namespace kvo::runtime {

bool TrapAndLogNumber(RuntimeState& state, std::string_view name, const std::function<void()>& step) noexcept {
  bool ok = true;
  RunTrapped(step, [&](const std::exception& error) {
    ok = false;
    SetPendingError(state, error);
    const std::string message = std::string(name) + std::to_string(state.pending_error.number);
    RunTrapped([&] { hsWriteLog(state, kLogSource, message); }, [](const std::exception&) {});
    state.pending_error = {};
  });
  return ok;
}

}  // namespace kvo::runtime
