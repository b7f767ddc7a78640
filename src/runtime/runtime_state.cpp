#include "runtime/runtime_state.h"

#include "common/background_jobs.h"
#include "players/player.h"
#include "runtime/comm_and_timer.h"
#include "runtime/library/library_database.h"
#include "runtime/plugin_script_object.h"
#include "runtime/remote/remote_link.h"
#include "runtime/runtime_player_context.h"
#include "runtime/script/user_script.h"

namespace kvo::runtime {

RuntimeState::RuntimeState()
    : player_context_(std::make_unique<RuntimePlayerContext>(*this)),
      slots(player_context_->Services(), *player_context_) {}

RuntimeState::~RuntimeState() {
  // Players may reach the state while they are released: they go first.
  for (int slot = 0; slot < kSlotCount; ++slot) slots.Empty(slot);
}

}  // namespace kvo::runtime
