/*
 * Looks up gDefaultPlayer on each call, so a changed default counts at once.
 */
#include "runtime/voice/default_player.h"

#include "common/vb_error.h"
#include "players/player.h"

namespace kvo::runtime {

Player& DefaultPlayer(RuntimeState& state) {
  return state.slots.At(state.gDefaultPlayer);
}

}  // namespace kvo::runtime
