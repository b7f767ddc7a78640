#pragma once

// Steps of the settings reading whose subsystems are built elsewhere. Each is
// named for what it will do; until its subsystem lands it does nothing, and
// none pretends to have done it. GetIni calls them in its fixed order.

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Registers the voice commands with the host. Failures are skipped by GetIni
// without a log line.
void RegisterVoiceCommands(RuntimeState& state);

}  // namespace kvo::runtime
