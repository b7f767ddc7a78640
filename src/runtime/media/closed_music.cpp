/*
 * Each browser that TakeClosed reports has its media players paused; because a closing is reported
 * once, each slot's pause is trapped separately and one failure leaves the others to run.
 */
#include "runtime/media/closed_music.h"

#include "players/wmp/wmp_player.h"
#include "runtime/host_log.h"

namespace kvo::runtime {

void PauseClosedMusic(RuntimeState& state) {
  for (const std::string& address : state.web.gPlayerPages.TakeClosed()) {
    state.slots.ForSlotsOf(PlayerType::WMP, [&](int slot, int) {
      const WMP* player = BrowserPlayerOf(state.slots, slot);
      if (player == nullptr || !player->LeftPlaying(address)) return;
      TrapAndLog(state, "PauseClosedMusic", [&] { state.slots.At(slot).PausePlayer(); });
    });
  }
}

}  // namespace kvo::runtime
