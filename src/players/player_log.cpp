/*
 * Runs a step and turns its failure into a log line.
 */
#include "players/player_log.h"

#include "common/trap.h"

namespace kvo {

void PlayerLog::Trap(std::string_view message, FunctionRef<void()> step) noexcept {
  RunTrapped(step, [&](const std::exception& error) noexcept {
    // An exception leaving this noexcept lambda would end the process.
    try {
      LogError(message, error);
    } catch (...) {
    }
  });
}

}  // namespace kvo
