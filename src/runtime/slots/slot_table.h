#pragma once

// The plug-in's filling and set-up of its slot table (players/slot_table.h)
// from the settings.

#include <cstdint>
#include <string>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// Fills the slots from the settings: counts, first slots, new player objects
// type by type, enabled flags and program paths, totals and the count list.
// Counts adding up to more than 21 are cut to the 21 slots (one log line);
// slots above the new total are emptied. With no player configured, slot 0
// holds a Winamp object that nothing sets up. Failures are logged as "GetIni 1102"
// (a slot) or "GetIni 1103" (the slot of no player).
void FillPlayerSlots(RuntimeState& state);

// What follows the filling once folders, database and role devices stand:
// the per-type set-ups, the remote connections, the default player, and the
// players that need a window loaded. A failing set-up is logged as "GetIni
// 1901" to "GetIni 1906", in type order; failing statements after the
// set-ups are skipped.
void SetUpPlayerSlots(RuntimeState& state);

// The first slot from 0 to gMaxPlayer whose player's Name equals `name`
// exactly; 0 when none does.
std::int16_t FindDefaultPlayer(const RuntimeState& state, const std::string& name);

// Sets up one slot of the kind from its row (players/player_registry.h),
// decides whether it is remote (CheckRemotePlayer), and puts a local one's
// comeback in front of its player. Throws as the slot table's lookup.
void SetUpSlot(RuntimeState& state, PlayerType type, int slot, int ordinal);

// Decides whether the slot is remote: an enabled slot whose program path
// begins with two separators and a computer name followed by a separator,
// and that computer is not this one, gets the name in capitals in
// gRemoteServer and is loaded as a remote player. Anything else stays local.
void CheckRemotePlayer(RuntimeState& state, std::int16_t slot, const std::string& exe);

// Sets up one Winamp slot again (SetUpSlot) and attaches the first window
// from the top whose class name is exactly "kvoMusic" and the slot when the
// slot is local. A failure (a slot outside 0 to 20, a slot without player) is
// logged as "GetWinampName 0".
void GetWinampName(RuntimeState& state, std::int16_t slot);

}  // namespace kvo::runtime
