#include "runtime/runtime_state.h"

#include "players/player.h"
#include "runtime/comm_and_timer.h"

namespace kvo::runtime {

RuntimeState::RuntimeState() = default;
RuntimeState::~RuntimeState() = default;

}  // namespace kvo::runtime
