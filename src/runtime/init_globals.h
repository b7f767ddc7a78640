#pragma once

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Gives the shared state its starting values, once per start-up, before the
// settings are read. Throws on the first failing statement (the start-up's trap
// logs it); what follows that statement keeps its previous value.
void InitGlobals(RuntimeState& state);

}  // namespace kvo::runtime
