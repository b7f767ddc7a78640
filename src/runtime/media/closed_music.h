#pragma once

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The household closed the music of a browser: the page that held the
// browser's player went (its tab closed or went elsewhere) and no page of
// that browser went on with it (PlayerPages::TakeClosed). Each media player
// that played in that page pauses through its slot's player, keeping its
// track and its place: the next page, whoever opens it, stands there
// silent until the household's Play, and the slot comes back paused after
// a restart. Run by the local poll and before a player page is answered.
// Host thread only.
void PauseClosedMusic(RuntimeState& state);

}  // namespace kvo::runtime
