#pragma once

// The plug-in's player and playlist devices: where each lives, the buttons
// and value names it carries, and their creation, update and deletion.
//
// Units of the plug-in's house code: 1 "Any Player", 2 "Any Playlist"; for
// player slot n the Status device 2n+3, the Playlist Status device 2n+4, the
// Volume device n+20 and the Playlist device n+30; playlist devices from
// gMaxDeviceUnit down to 50. The arithmetic gives distinct units only to slots
// 0 to 7: a unit of a higher slot that falls on a unit of a lower slot, or on
// the playlist devices' units, belongs to that other device, and the higher
// slot gets no device there.
//
// Button definitions: items joined by Chr(1), each "kvoMusic", Chr(2) and the
// button's command text. Value names: items joined by Chr(1), each a name,
// Chr(2) and the value in decimal. Host thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/playlist_queries.h"
#include "runtime/devices/device_state.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

inline constexpr int kAnyPlayerUnit = 1;
inline constexpr int kAnyPlaylistUnit = 2;
inline constexpr int kLowestPlaylistUnit = 50;

enum class PlayerDevice {
  Status,
  PlaylistStatus,
  Volume,
  Playlist
};

// The unit the layout gives a slot's device of that kind.
int PlayerDeviceUnit(int slot, PlayerDevice kind) noexcept;

// False when that unit is also a unit of a lower slot (or an earlier kind of
// the same slot) or lies among the playlist devices' units.
bool SlotOwnsUnit(int slot, PlayerDevice kind) noexcept;

// The code of a slot's device of that kind; empty without a house code or
// when the slot does not own the unit.
std::string PlayerDeviceCode(const RuntimeState& state, int slot, PlayerDevice kind);

// The button definition and value names texts for a label and its actions:
// command texts and value names are the label, a blank and the action; the
// value is the action's position (0, 1, 2 ...).
std::string ButtonsText(std::string_view label, const std::vector<std::string>& actions);
std::string ActionValueNamesText(std::string_view label, const std::vector<std::string>& actions);

// Writes the buttons and value names of `label` and `actions` into the device
// of that code when it exists. A failure is logged as "UpdateButtons".
void UpdateButtons(RuntimeState& state, std::string_view device_code, std::string_view label,
                   const std::vector<std::string>& actions) noexcept;

// The buttons of a playlist device: one per slot from 0 to gMaxPlayer whose
// player is present and enabled, in slot order, its command text the file
// name, " @ " and the player's Name; empty when there is none. A failure is
// logged as "UpdatePlaylistButton" and gives the empty text.
std::string UpdatePlaylistButton(RuntimeState& state, std::string_view filename) noexcept;

// The value names of the playlist devices: one per slot from 0 to gMaxPlayer
// whose player is present and enabled, named by the player's Name, valued by
// the slot. A failure is logged as "DefinePlaylistDeviceValues " and gives
// the empty text.
std::string DefinePlaylistDeviceValues(RuntimeState& state) noexcept;

// The code of the device whose full name is location, a blank and name; when
// there is none, a new device of interface "kvoMusic" at the highest free
// unit. Empty without a house code, or after a failure (logged as "PlaylistDeviceCode").
std::string PlaylistDeviceCode(RuntimeState& state, std::string_view location, std::string_view name) noexcept;

// Creates the two "Any" devices and the four devices of every slot whose
// player is available, writing their buttons and value names, and deletes
// the Status and Playlist Status devices of slots whose player is not
// available. Nothing without a house code. Failures are logged as
// "BuildPlayerDevices" and the next slot is done.
void BuildPlayerDevices(RuntimeState& state) noexcept;

// Creates or updates one device per row: a row whose device no longer exists
// takes the device PlaylistDeviceCode gives for "Music" and its file name;
// a device whose unit lies from 50 to gMaxDeviceUnit gets the value names of
// the enabled players and one button each. Nothing without a house code.
// Failures are logged as "BuildPlaylistDevices" and the next row is done.
void BuildPlaylistDevices(RuntimeState& state, const std::vector<library::PlaylistDeviceRow>& rows) noexcept;

// The same with the rows of the library database (ReadPlaylistDeviceRows). A
// failing read is logged and changes nothing.
void BuildPlaylistDevices(RuntimeState& state) noexcept;

}  // namespace kvo::runtime
