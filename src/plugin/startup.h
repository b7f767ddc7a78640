#pragma once

#include <cstdint>
#include <string>

#include "runtime/runtime_state.h"

namespace kvo::plugin {

using runtime::RuntimeState;

// The one-time start-up: runs only while none of the three start-up guards is
// set. Each failing step is logged as "InitHW" and the next step runs, so it
// always reaches its end. Returns the empty text.
std::string InitHW(RuntimeState& state, std::int32_t port);

// Prepares the user script (made on first use), loading it afresh from its
// file. Load failures are logged by the bridge.
void InitScript(RuntimeState& state);

// Makes the running plug-in read its settings again after the setup window
// saved them: GetIni, the playlist and player devices, the user script and
// its "Init" hook. Nothing else of the start-up is repeated. Never throws.
void ReinitializeSettings(RuntimeState& state) noexcept;

// InitIO of the host interface: the start-up once, then the timer window.
std::string InitIO(RuntimeState& state, std::int32_t port);

// Releases, in order, everything the start-up and the later work created;
// each failing statement is skipped.
void ShutdownIO(RuntimeState& state);

}  // namespace kvo::plugin
