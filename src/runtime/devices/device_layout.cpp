/*
 * Lays out the plug-in's devices on the units of one house code and fills in their button and
 * value texts. Formulas give a player slot four units, and where two slots collide the lower one
 * wins; playlist devices take the units above. BuildPlayerDevices makes the two devices for all
 * players and then goes slot by slot, while BuildPlaylistDevices works from database rows, reusing
 * a device or taking a free unit from the top. Devices already there are kept and their texts
 * renewed, so both can run again. Without gHouseCode neither builds anything.
 */
#include "runtime/devices/device_layout.h"

#include <array>
#include <memory>

#include "common/fast_string.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "players/player.h"
#include "runtime/devices/device_helpers.h"
#include "runtime/devices/host_calls.h"
#include "runtime/host_log.h"
#include "runtime/library/library_database.h"

namespace kvo::runtime {
namespace {

constexpr char kItemSeparator = '\x01';
constexpr char kFieldSeparator = '\x02';
constexpr std::array kPlayerDeviceKinds = {PlayerDevice::Status, PlayerDevice::PlaylistStatus, PlayerDevice::Volume,
                                           PlayerDevice::Playlist};

const std::vector<std::string>& TransportActions() {
  // The position is the device value that SetIOPlayer takes (0 stop, 1 pause, 2 play), so the
  // order must stay in step with it, and the wording must keep the endings PlayerButton looks for.
  static const std::vector<std::string> actions = {"Stop", "Pause", "Play"};
  return actions;
}

const std::vector<std::string>& PlaylistActions() {
  // Values 0, 1 and 2 mean stop counts 1, 5 and 10. PlayerButton tells these texts by their last
  // four characters: "ay 1", "ay 5" and "p 10".
  static const std::vector<std::string> actions = {"Play 1", "Play 5", "Skip 10"};
  return actions;
}

const char* DeviceSuffix(PlayerDevice kind) {
  switch (kind) {
    case PlayerDevice::Status:
      return " Status";
    case PlayerDevice::PlaylistStatus:
      return " Playlist Status";
    case PlayerDevice::Volume:
      return " Volume";
    case PlayerDevice::Playlist:
      return " Playlist";
  }
  return "";
}

// Adds one item to a Chr(1)-joined text being built.
void AddItem(FastString& text, bool& first, std::string_view name, std::string_view value) {
  // The separator goes before an item, except the first, so the finished text never ends in one.
  if (!first) text.Add(std::string(1, kItemSeparator));
  first = false;
  text.Add(std::string(name));
  text.Add(std::string(1, kFieldSeparator));
  text.Add(std::string(value));
}

// The slots whose player object is present and enabled, in slot order.
template <class Visit>
void ForEachEnabledPlayer(RuntimeState& state, Visit&& visit) {
  for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (state.slots.gPlayers[slot] && state.slots.gPlayerEnabled[slot]) visit(slot, *state.slots.gPlayers[slot]);
  }
}

std::string UnitCode(const RuntimeState& state, int unit) { return state.gHouseCode + std::to_string(unit); }

void CreateDevice(RuntimeState& state, const std::string& code, const std::string& name) {
  AssignSpecificDevice(state, code, kDeviceLocation, name, kDeviceInterface);
}

// Makes the slot's devices when its player is available; otherwise deletes its Status and Playlist
// Status devices and leaves Volume and Playlist alone. A slot without player throws, which the
// caller's trap logs before the next slot.
void BuildSlotDevices(RuntimeState& state, int slot) {
  const auto& player = state.slots.gPlayers[slot];
  if (!player) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  const bool available = player->Available();
  std::string refused;
  for (const PlayerDevice kind : kPlayerDeviceKinds) {
    const bool deletable = kind == PlayerDevice::Status || kind == PlayerDevice::PlaylistStatus;
    if (!available && !deletable) continue;
    // Guards the delete as well as the create: slot 9's Status unit, 2 * 9 + 3 = 21, is slot 1's
    // Volume unit, and without this check a disabled slot 9 would delete slot 1's device.
    if (!SlotOwnsUnit(slot, kind)) {
      refused += (refused.empty() ? "" : ", ") + std::to_string(PlayerDeviceUnit(slot, kind));
      continue;
    }
    const std::string code = UnitCode(state, PlayerDeviceUnit(slot, kind));
    if (!available) {
      DeleteDevice(state, code);
      continue;
    }
    const std::string name = player->Name();
    CreateDevice(state, code, name + DeviceSuffix(kind));
    // The label is the player's name without the device suffix, because a button press is read as
    // "<player name> <action>".
    if (kind == PlayerDevice::Status) UpdateButtons(state, code, name, TransportActions());
    if (kind == PlayerDevice::PlaylistStatus) UpdateButtons(state, code, name, PlaylistActions());
  }
  // A disabled slot makes no devices: it is refused nothing worth a line.
  if (available && !refused.empty()) {
    hsWriteLog(state, kLogSource,
               "BuildPlayerDevices slot " + std::to_string(slot) + " has no device at unit " + refused +
                   ": the unit belongs to a lower slot or to the playlist devices");
  }
}

void BuildPlaylistDevice(RuntimeState& state, const library::PlaylistDeviceRow& row, const std::string& values) {
  std::string code = row.DeviceCode;
  // A stored code counts only while its device exists. Otherwise the device is sought by location
  // and name, and if there is none a free unit is taken from the top down.
  if (code.empty() || hsDeviceExists(state, code) < 0) code = PlaylistDeviceCode(state, kDeviceLocation, row.Filename);
  if (code.size() < 2) return;
  const std::string unit_text = code.substr(1);
  if (!IsNumeric(unit_text)) return;
  const double unit = ToDouble(Variant(unit_text));
  // A stored code can point at a player unit: "Q25" gives 25, below the playlist range, so the row
  // is dropped and the player's device keeps its values.
  if (unit < kLowestPlaylistUnit || unit > state.gMaxDeviceUnit) return;
  if (hsDeviceExists(state, code) < 0) AssignSpecificDevice(state, code, kDeviceLocation, row.Filename, kDeviceInterface);
  // Looked up again because the device may have been created just above; a negative answer now
  // means that failed.
  const std::int32_t ref = hsDeviceExists(state, code);
  if (ref < 0) return;
  state.host.Hs().DeviceValuesAdd(code, values, false);
  const auto device = hsGetDevice(state, ref);
  if (!device) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  device->Set("Buttons", Variant(UpdatePlaylistButton(state, row.Filename)));
}

}  // namespace

// Slot 0 gets units 3, 4, 20 and 30, slot 1 gets 5, 6, 21 and 31. The ranges run into each other
// at higher slots, so ask SlotOwnsUnit before using a unit.
int PlayerDeviceUnit(int slot, PlayerDevice kind) noexcept {
  switch (kind) {
    case PlayerDevice::Status:
      return 2 * slot + 3;
    case PlayerDevice::PlaylistStatus:
      return 2 * slot + 4;
    case PlayerDevice::Volume:
      return slot + 20;
    case PlayerDevice::Playlist:
      return slot + 30;
  }
  return 0;
}

bool SlotOwnsUnit(int slot, PlayerDevice kind) noexcept {
  const int unit = PlayerDeviceUnit(slot, kind);
  if (unit >= kLowestPlaylistUnit) return false;
  // Claims are tried from slot 0 upward, within a slot in the order of kPlayerDeviceKinds, and the
  // first to reach the unit owns it. Slot 8's Playlist Status is 20, which slot 0's Volume has
  // already, so the answer is false.
  for (int lower = 0; lower <= slot; ++lower) {
    for (const PlayerDevice other : kPlayerDeviceKinds) {
      if (lower == slot && other == kind) return true;
      if (PlayerDeviceUnit(lower, other) == unit) return false;
    }
  }
  return true;
}

std::string PlayerDeviceCode(const RuntimeState& state, int slot, PlayerDevice kind) {
  if (state.gHouseCode.empty() || !SlotOwnsUnit(slot, kind)) return {};
  return UnitCode(state, PlayerDeviceUnit(slot, kind));
}

std::string ButtonsText(std::string_view label, const std::vector<std::string>& actions) {
  FastString text;
  bool first = true;
  // Each item is the interface name, Chr(2) and the button text: label "Den" with "Stop" gives
  // "kvoMusic", Chr(2), "Den Stop".
  for (const std::string& action : actions) AddItem(text, first, kDeviceInterface, std::string(label) + " " + action);
  return text.Value();
}

std::string ActionValueNamesText(std::string_view label, const std::vector<std::string>& actions) {
  FastString text;
  bool first = true;
  for (std::size_t value = 0; value < actions.size(); ++value) {
    // Here the text comes first and the value second: "Den Stop" with 0, "Den Pause" with 1, "Den
    // Play" with 2.
    AddItem(text, first, std::string(label) + " " + actions[value], std::to_string(value));
  }
  return text.Value();
}

void UpdateButtons(RuntimeState& state, std::string_view device_code, std::string_view label,
                   const std::vector<std::string>& actions) noexcept {
  TrapAndLog(state, "UpdateButtons", [&] {
    const std::int32_t ref = hsDeviceExists(state, device_code);
    if (ref < 0) return;
    const auto device = hsGetDevice(state, ref);
    if (!device) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
    device->Set("Buttons", Variant(ButtonsText(label, actions)));
    state.host.Hs().DeviceValuesAdd(device_code, ActionValueNamesText(label, actions), false);
  });
}

std::string UpdatePlaylistButton(RuntimeState& state, std::string_view filename) noexcept {
  std::string result;
  TrapAndLog(state, "UpdatePlaylistButton", [&] {
    FastString text;
    bool first = true;
    ForEachEnabledPlayer(state, [&](int, Player& player) {
      AddItem(text, first, kDeviceInterface, std::string(filename) + " @ " + player.Name());
    });
    // Assigned last, so a player that throws leaves the result empty instead of a half-built list.
    result = text.Value();
  });
  return result;
}

std::string DefinePlaylistDeviceValues(RuntimeState& state) noexcept {
  std::string result;
  TrapAndLog(state, "DefinePlaylistDeviceValues ", [&] {
    FastString text;
    bool first = true;
    // The value is the slot number itself, not a running count: with slots 0 and 2 enabled the
    // values are 0 and 2, and SetIO plays the list on the slot so named.
    ForEachEnabledPlayer(state, [&](int slot, Player& player) { AddItem(text, first, player.Name(), std::to_string(slot)); });
    result = text.Value();
  });
  return result;
}

std::string PlaylistDeviceCode(RuntimeState& state, std::string_view location, std::string_view name) noexcept {
  std::string code;
  TrapAndLog(state, "PlaylistDeviceCode", [&] {
    if (state.gHouseCode.empty()) return;
    code = hsGetDeviceCode(state, location, name);
    if (code.empty()) code = AssignDevice(state, state.gHouseCode, location, name, kDeviceInterface, true);
  });
  return code;
}

void BuildPlayerDevices(RuntimeState& state) noexcept {
  constexpr std::string_view kName = "BuildPlayerDevices";
  if (state.gHouseCode.empty()) return;
  const std::string any_player = UnitCode(state, kAnyPlayerUnit);
  // Made before the player total is looked at, so the two devices for all players exist even when
  // there is no player.
  TrapAndLog(state, kName, [&] { CreateDevice(state, any_player, "Any Player"); });
  UpdateButtons(state, any_player, "All Players", TransportActions());
  const std::string any_playlist = UnitCode(state, kAnyPlaylistUnit);
  TrapAndLog(state, kName, [&] { CreateDevice(state, any_playlist, "Any Playlist"); });
  UpdateButtons(state, any_playlist, "All Playlists", PlaylistActions());
  if (state.slots.gPlayerTotal < 1) return;
  for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    TrapAndLog(state, kName, [&] { BuildSlotDevices(state, slot); });
  }
}

void BuildPlaylistDevices(RuntimeState& state, const std::vector<library::PlaylistDeviceRow>& rows) noexcept {
  if (state.gHouseCode.empty()) return;
  // The enabled players are the same for every row, so their value text is built once.
  const std::string values = DefinePlaylistDeviceValues(state);
  for (const library::PlaylistDeviceRow& row : rows) {
    TrapAndLog(state, "BuildPlaylistDevices", [&] { BuildPlaylistDevice(state, row, values); });
  }
}

void BuildPlaylistDevices(RuntimeState& state) noexcept {
  if (state.gHouseCode.empty()) return;
  std::vector<library::PlaylistDeviceRow> rows;
  if (!TrapAndLog(state, "BuildPlaylistDevices", [&] { rows = ReadPlaylistDeviceRows(state); })) return;
  BuildPlaylistDevices(state, rows);
}

}  // namespace kvo::runtime
