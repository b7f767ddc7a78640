/*
 * Carries out what a user does with the host's devices and buttons on the player slots. SetIO
 * decodes a device's unit number and ButtonPress a button's text; both end in PlayerButton for
 * simple commands or in a playlist load. A load first passes the name check and PlaylistToLoad,
 * which changes nothing on the player, and then runs load, optional shuffle and play in that
 * order. Device strings showing which player has a playlist are written through AfterLoad, so they
 * follow the load's success.
 */
#include "runtime/device_commands.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "common/path_text.h"
#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "players/basic_player.h"
#include "players/cdj/jukebox_albums.h"
#include "players/playable_tracks.h"
#include "players/player.h"
#include "players/playlist_names.h"
#include "runtime/devices/device_helpers.h"
#include "runtime/devices/host_calls.h"
#include "runtime/host_log.h"

namespace kvo::runtime {
namespace {

constexpr std::int16_t kSetCommand = 19;
// Playlist devices start at this unit, the same number as kPlaylistUnits, which SetIO uses to tell
// them apart; the two must stay equal.
constexpr int kLowestPlaylistScanUnit = 41;
constexpr int kVolumeUnits = 20;
constexpr int kPlaylistUnits = 41;

// A playlist name that would leave the playlist folder is refused with one log line.
bool AcceptPlaylistName(RuntimeState& state, const std::string& name) {
  if (IsSafePlaylistName(name)) return true;
  hsWriteLog(state, kLogSource, "Playlist name refused=" + PrintableName(name));
  return false;
}

// Loads and plays the playlist on the slot; false, with nothing changed,
// when its file cannot be loaded.
bool LoadAndPlay(RuntimeState& state, std::int16_t slot, const std::string& playlist) {
  Player& player = state.slots.At(slot);
  // The playlist name comes without its ending; GetPlaylistType adds the one this slot's player
  // uses.
  const std::optional<PlaylistFound> found = PlaylistToLoad(state, slot, playlist + GetPlaylistType(state, slot));
  if (!found) return false;
  player.LoadFoundPlaylist(*found);
  if (state.settings.gAutoShuffle) player.ShufflePlaylist();
  player.PlayPlaylist();
  return true;
}

// The device's Name is the playlist and the slot arrives as the value the device was set to. Slot
// and device are both checked before either is used.
void PlayPlaylistDevice(RuntimeState& state, const std::string& DeviceCode, std::int16_t slot) {
  const std::string code = state.gHouseCode + DeviceCode;
  const std::int32_t ref = hsDeviceExists(state, code);
  if (slot > state.slots.gMaxPlayer || slot < 0 || ref < 0) {
    hsWriteLog(state, kLogSource, "Setio out of range Player=" + std::to_string(slot) + ", DC=" + code);
    return;
  }
  Player& player = state.slots.At(slot);
  if (!player.Available()) {
    hsWriteLog(state, kLogSource, "Player " + std::to_string(slot) + " is no longer available");
    return;
  }
  const std::string name = player.Name();
  const std::string playlist = ToText(hsGetDevice(state, ref)->Get("Name"));
  if (!AcceptPlaylistName(state, playlist)) return;
  // A playlist whose file cannot be loaded changes nothing: what plays plays on.
  const std::optional<PlaylistFound> found = PlaylistToLoad(state, slot, playlist + GetPlaylistType(state, slot));
  if (!found) return;

  player.LoadFoundPlaylist(*found);
  // Once it is loaded (a remote slot's server says so), the player plays
  // one playlist: its name leaves the other playlist devices for this one.
  player.AfterLoad([&state, code, name] {
    for (int unit = state.gMaxDeviceUnit; unit >= kLowestPlaylistScanUnit; --unit) {
      const std::string other = state.gHouseCode + std::to_string(unit);
      // The scan runs down from the highest unit and ends at the first one without a device, so it
      // relies on playlist devices having consecutive units.
      if (hsDeviceExists(state, other) < 0) break;
      if (state.host.Hs().DeviceString(other) == name) state.host.Hs().SetDeviceString(other, "");
    }
    // Comes after the sweep, which also empties this device when it already showed the same
    // player.
    state.host.Hs().SetDeviceString(code, name);
  });
  if (state.settings.gAutoShuffle) player.ShufflePlaylist();
  player.PlayPlaylist();
}

// Every enabled slot in slot order.
template <class Body>
void ForEnabledSlots(RuntimeState& state, Body body) {
  for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (state.slots.gPlayerEnabled[slot]) body(static_cast<std::int16_t>(slot));
  }
}

// The first slot whose player's name is `name` exactly; -1 when none.
int SlotNamed(RuntimeState& state, std::string_view name) {
  for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (state.slots.gPlayers[slot] && state.slots.gPlayers[slot]->Name() == name) return slot;
  }
  return -1;
}

// The first slot whose player's whole name begins the button text, followed
// by a blank or the end ("Winamp 10 Stop" is not a button of "Winamp 1").
int SlotOfButton(RuntimeState& state, std::string_view text) {
  for (int slot = 0; slot <= state.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
    if (!state.slots.gPlayers[slot]) continue;
    const std::string name = state.slots.gPlayers[slot]->Name();
    // An empty name begins any text, so without this test an unnamed player could take another
    // player's button.
    if (name.empty() || !text.starts_with(name)) continue;
    if (text.size() == name.size() || text[name.size()] == ' ') return slot;
  }
  return -1;
}

// A jukebox of this computer plays the albums of its library only, the
// other kinds the tracks they find (TracksItPlays); another computer's
// server judges its own.
PlaylistItemCheck ItemsItPlays(RuntimeState& state, std::int16_t slot) {
  // The remote test comes first, so a jukebox slot on another computer also gets the empty check
  // instead of this computer's library.
  if (!state.gRemoteServer[slot].empty()) return {};
  if (slot == state.slots.gFirstCDJ) return cdj::AlbumsOfLibrary(state.settings.gLibraryDatabase);
  const BasicPlayer* kind = state.slots.At(slot).Kind();
  if (kind == nullptr) return {};
  const std::string& folder = state.settings.PlaylistFolder(state.slots.At(slot));
  return TracksItPlays(kind->Type(), LocalFormOfPath(folder, state.settings.gLocalComputer));
}

}  // namespace

void NoPlaylistDeviceNames(RuntimeState& state, const std::string& player_name) {
  NoPlaylistDeviceNames(state, [&](const std::string& named) { return named == player_name; });
}

void NoPlaylistDeviceNames(RuntimeState& state, const std::function<bool(const std::string&)>& names_nothing) {
  for (const auto& device : hsGetDeviceList(state)) {
    if (ToText(device->Get("interface")) != kDeviceInterface) continue;
    const std::string unit = ToText(device->Get("dc"));
    // IsNumeric goes first so that ToLong is not given text it cannot convert.
    if (!IsNumeric(unit) || ToLong(Variant(unit)) < kLowestPlaylistScanUnit) continue;  // a player's device
    const std::string code = ToText(device->Get("hc")) + unit;
    const std::string named = state.host.Hs().DeviceString(code);
    // Devices with an empty string are passed over, so the predicate is never asked about an empty
    // name.
    if (!named.empty() && names_nothing(named)) state.host.Hs().SetDeviceString(code, "");
  }
}

// Finds the file and asks the player whether it would refuse, without loading anything, so a
// caller that gets no value can leave the current music playing. Errors other than VbError pass
// through to the caller.
std::optional<PlaylistFound> PlaylistToLoad(RuntimeState& state, std::int16_t slot, const std::string& file_name) {
  Player& player = state.slots.At(slot);
  const std::string& folder = state.settings.PlaylistFolder(player);
  PlaylistFound found;
  try {
    // The host thread looks at the list's beginning only: the rest of a
    // long one none of whose first items plays is checked apart, by the
    // slot's door.
    found = PlaylistFileToLoad(folder, state.settings.gLocalComputer, file_name, ItemsItPlays(state, slot),
                               kCheckedOnTheHostThread);
  } catch (const VbError& unreadable) {
    hsWriteLog(state, kLogSource, player.Name() + ": " + unreadable.what());
    return std::nullopt;
  }
  // A player that cannot load now (its program gone for good) says so.
  if (player.Refuses("LoadPlaylist")) return std::nullopt;
  return found;
}

std::string GetPlaylistType(RuntimeState& state, std::int16_t slot) { return state.slots.At(slot).PlaylistType(); }

void PlayerButton(RuntimeState& state, std::int16_t slot, const std::string& command) {
  Player& player = state.slots.At(slot);
  // The last four characters are enough to tell the commands apart: "winamp 1 pause" gives "ause"
  // and "winamp 1 skip 10" gives "p 10". The comparison is in lower case, so callers must pass
  // lower-case text. A shorter command is compared whole.
  const std::string ending = command.size() >= 4 ? command.substr(command.size() - 4) : command;
  if (ending == "stop") {
    player.StopPlayer();
  } else if (ending == "play") {
    player.PlayPlayer();
  } else if (ending == "ause") {
    player.PausePlayer();
  } else if (ending == "ay 1") {
    // The "play 1", "play 5" and "skip 10" commands set a stop count on the player; they do not
    // start it here.
    player.SetStopCount(1);
  } else if (ending == "ay 5") {
    player.SetStopCount(5);
  } else if (ending == "p 10") {
    player.SetStopCount(10);
  } else {
    hsWriteLog(state, kLogSource, "Button " + command + " for Player " + player.Name() + " not recognized");
  }
}

void SetIOPlayer(RuntimeState& state, std::int16_t iPlayer, std::int16_t iValue) {
  static const char* const kCommands[] = {"stop", "pause", "play"};
  // The value is the index into kCommands, so 0 stops, 1 pauses and 2 plays; other values are
  // ignored without a log line.
  if (iValue >= 0 && iValue <= 2) PlayerButton(state, iPlayer, kCommands[iValue]);
}

void SetIOPlaylist(RuntimeState& state, std::int16_t iPlayer, std::int16_t iValue) {
  static const char* const kCommands[] = {"play 1", "play 5", "skip 10"};
  if (iValue >= 0 && iValue <= 2) PlayerButton(state, iPlayer, kCommands[iValue]);
}

void SetIOVolume(RuntimeState& state, std::int16_t iPlayer, std::int16_t iValue) {
  TrapAndLog(state, "SetIOVolume", [&] { state.slots.At(iPlayer).SetVolume(iValue); });
}

void SetIO(RuntimeState& state, const std::string& HouseCode, const std::string& DeviceCode, std::int16_t command,
           std::int16_t Brightness) {
  // A unit below 20 addresses a slot in pairs, odd for the player commands and even for the
  // playlist ones. Units 3 and 4 give slot 0, 5 and 6 give slot 1; units 1 and 2 give -1 and so
  // reach the enabled slots together.
  TrapAndLog(state, "SetIO ", [&] {
    if (HouseCode != state.gHouseCode || command != kSetCommand) return;
    const std::int16_t unit = ToInteger(Variant(DeviceCode));
    // The highest range is tested first, since a playlist unit would also pass the volume test.
    // Unit 23 falls between the two and sets the volume of slot 3.
    if (unit >= kPlaylistUnits) return PlayPlaylistDevice(state, DeviceCode, Brightness);
    if (unit >= kVolumeUnits) return SetIOVolume(state, static_cast<std::int16_t>(unit - kVolumeUnits), Brightness);
    const bool odd = unit % 2 != 0;
    const double k = std::floor((ToDouble(Variant(DeviceCode)) - 3) / 2);
    if (k >= 0) {
      const auto slot = static_cast<std::int16_t>(k);
      odd ? SetIOPlayer(state, slot, Brightness) : SetIOPlaylist(state, slot, Brightness);
      return;
    }
    ForEnabledSlots(state, [&](std::int16_t slot) {
      odd ? SetIOPlayer(state, slot, Brightness) : SetIOPlaylist(state, slot, Brightness);
    });
  });
}

void ButtonPress(RuntimeState& state, const Variant& ButtonName) {
  TrapAndLog(state, "ButtonPress", [&] {
    const std::string text = ToText(ButtonName);
    const std::vector<std::string> parts = Split(text, "@");
    // Exactly one "@" means playlist and player, as in "Jazz @ Winamp 1". Any other text is taken
    // as a player's name followed by a command.
    if (parts.size() != 2) {
      // Lowered for PlayerButton's comparisons only; the player names and the "All" phrases are
      // matched against the text in its original case.
      const std::string command = ToLowerAscii(text);
      if (text.find("All Players") != std::string::npos || text.find("All Playlists") != std::string::npos) {
        ForEnabledSlots(state, [&](std::int16_t slot) { PlayerButton(state, slot, command); });
        return;
      }
      const int slot = SlotOfButton(state, text);
      if (slot < 0) {
        hsWriteLog(state, kLogSource, "Button Press not recognized=" + text);
        return;
      }
      PlayerButton(state, static_cast<std::int16_t>(slot), command);
      return;
    }

    const std::string playlist(Trim(parts[0]));
    const std::string player_name(Trim(parts[1]));
    const int slot = SlotNamed(state, player_name);
    if (slot < 0) {
      hsWriteLog(state, kLogSource, "Button Press Player not recognized=" + player_name);
      return;
    }
    if (!AcceptPlaylistName(state, playlist)) return;
    if (!LoadAndPlay(state, static_cast<std::int16_t>(slot), playlist)) return;
    // Only names and state are captured, since the load may finish after the button press has been
    // handled. The first device with this playlist's name and the plug-in's interface gets the
    // player's name, and the search ends there.
    state.slots.At(slot).AfterLoad([&state, playlist, player_name] {
      for (const auto& device : hsGetDeviceList(state)) {
        if (ToText(device->Get("Name")) != playlist || ToText(device->Get("interface")) != kDeviceInterface) continue;
        state.host.Hs().SetDeviceString(ToText(device->Get("hc")) + ToText(device->Get("dc")), player_name);
        break;
      }
    });
  });
}

}  // namespace kvo::runtime
