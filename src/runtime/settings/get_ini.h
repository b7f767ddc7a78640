#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Reads every setting into the shared state and sets up what follows from
// them. Runs at start-up and after each save of the setup window.
void GetIni(RuntimeState& state);

// One key of section "Corvane" of "kvoMusic.ini", or the default when missing.
std::string ReadSetting(RuntimeState& state, std::string_view key, std::string_view default_value);

}  // namespace kvo::runtime
