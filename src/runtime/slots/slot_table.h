#pragma once

#include <string>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The settings key of the n-th player (from 1) of a type: the type name and
// n for Winamp and WMP players always and for the others from the second on
// ("Winamp1", "CDJ", "CDJ2"); the key followed by "Exe" holds its program.
std::string PlayerKey(int type, int n);

// Fills the slots from the settings: counts, first slots, new player objects
// type by type, enabled flags and program paths, totals and the count list.
// Counts adding up to more than 21 are cut to the 21 slots (one log line);
// slots above the new total are emptied. With no player configured, slot 0
// holds a Winamp object that nothing sets up. Failures are logged as "GetIni".
void FillPlayerSlots(RuntimeState& state);

// What follows the filling once folders, database and role devices stand:
// the per-type set-ups, the remote connections, the default player, and the
// players that need a window loaded. Failing statements after the set-ups are
// skipped.
void SetUpPlayerSlots(RuntimeState& state);

// The first slot from 0 to gMaxPlayer whose player's Name equals `name`
// exactly; 0 when none does.
std::int16_t FindDefaultPlayer(const RuntimeState& state, const std::string& name);

}  // namespace kvo::runtime
