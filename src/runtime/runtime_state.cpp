#include "runtime/runtime_state.h"

#include "players/player.h"
#include "runtime/comm_and_timer.h"
#include "runtime/library/library_database.h"
#include "runtime/plugin_script_object.h"
#include "runtime/script/user_script.h"
#include "runtime/runtime_player_context.h"

namespace kvo::runtime {

RuntimeState::RuntimeState() : player_context_(std::make_unique<RuntimePlayerContext>(*this)) {
  playlist_device_rows = ReadPlaylistDeviceRows;
}

RuntimeState::~RuntimeState() {
  // Players may reach the state while they are released: they go first.
  for (auto& player : gPlayers) player.reset();
}

}  // namespace kvo::runtime
