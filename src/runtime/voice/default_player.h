#pragma once

#include "runtime/runtime_state.h"

namespace kvo {
class Player;
}

namespace kvo::runtime {

// The player in the default slot (gDefaultPlayer). Throws VbError
// kErrObjectNotSet when the slot holds none.
Player& DefaultPlayer(RuntimeState& state);

}  // namespace kvo::runtime
