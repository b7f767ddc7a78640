#pragma once

#include "common/variant.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The bridge that lets host scripts reach any member of a slot's player by
// name. A slot that is not a number, is outside 0..gMaxPlayer or is not
// enabled writes one log line and the call does nothing. A member the
// player lacks is logged under the bridge member's name. Never throws.
Variant BridgeGetMethod(RuntimeState& state, const Variant& player_id, const Variant& member);
void BridgeSetMethod(RuntimeState& state, const Variant& player_id, const Variant& member, const Variant* value);
Variant BridgeGetProperty(RuntimeState& state, const Variant& player_id, const Variant& member);
void BridgeSetProperty(RuntimeState& state, const Variant& player_id, const Variant& member, const Variant& value);

}  // namespace kvo::runtime
