#pragma once

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Reads every setting of section "Corvane" of "kvoMusic.ini" (and the xAP
// and host web port settings) into the shared state, resolves the library
// database location, creates the folders, opens or creates the library
// database, and then sets up what follows from the settings, in a fixed
// order. Runs at start-up and after each save of the setup window, on the
// host thread. Never throws: a statement that fails (a value that does not
// convert, a list too short, a host call that fails) is logged as "GetIni "
// and a number naming the place, and the value it would have set keeps what
// it had; from the remote connections on, failures are skipped silently.
void GetIni(RuntimeState& state) noexcept;

}  // namespace kvo::runtime
