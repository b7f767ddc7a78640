#pragma once

// The host's device commands and button presses on the plug-in's devices,
// turned into player actions: transport, volume, stop counts and playlists,
// on one player or on every enabled player. No user-script hook is offered
// these actions. Host thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/variant.h"
#include "players/playlist_read.h"  // for PlaylistFound
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// A device of the plug-in's house code was set (command 19). By unit: 41 and
// above a playlist device (play it on slot Brightness), 20 to 40 a volume
// device, odd units below 20 a Status device (stop, pause, play), even ones a
// Playlist Status device (stop counts 1, 5, 10); units 1 and 2 act on every
// enabled slot. Failures are logged as "SetIO ".
void SetIO(RuntimeState& state, const std::string& HouseCode, const std::string& DeviceCode, std::int16_t command,
           std::int16_t Brightness);

// Values 0, 1, 2: "stop", "pause", "play". Throws what the player throws.
void SetIOPlayer(RuntimeState& state, std::int16_t iPlayer, std::int16_t iValue);
// Values 0, 1, 2: stop counts 1, 5 and 10. Throws what the player throws.
void SetIOPlaylist(RuntimeState& state, std::int16_t iPlayer, std::int16_t iValue);
// The slot's player's SetVolume; a failure is logged as "SetIOVolume".
void SetIOVolume(RuntimeState& state, std::int16_t iPlayer, std::int16_t iValue);

// A button of the plug-in's devices: "<player name> <action>", "All Players
// <action>", "All Playlists <action>", or "<playlist> @ <player name>".
// Failures are logged as "ButtonPress".
void ButtonPress(RuntimeState& state, const Variant& ButtonName);

// One player button command by the last four characters of its text: "stop",
// "play", "ause" (pause), "ay 1", "ay 5", "p 10" (stop counts 1, 5, 10).
// Any other ending is logged. Throws for a slot without player.
void PlayerButton(RuntimeState& state, std::int16_t slot, const std::string& command);

// The playlist file `file_name` (its name and type) as the slot's player is
// to load it: found in the kind's playlist folder (.pla or .m3u) under its
// own name or, where that is not there, in another letter case, and read
// whole. Nullopt, after one log line naming the file and why, when it is
// missing, cannot be read or holds nothing the player plays
// (a jukebox here: albums of its library), or when the player refuses loads now
// (Player::Refuses, which says so): the caller loads nothing and changes
// nothing. Where this computer cannot look into that
// folder the name is answered as it is. Throws for a slot without player.
std::optional<PlaylistFound> PlaylistToLoad(RuntimeState& state, std::int16_t slot, const std::string& file_name);

// No playlist device names the player `player_name` any more: every device
// of the plug-in's interface from unit 41 on that does loses its string.
void NoPlaylistDeviceNames(RuntimeState& state, const std::string& player_name);
// The same for every player `names_nothing` takes (by its name).
void NoPlaylistDeviceNames(RuntimeState& state, const std::function<bool(const std::string&)>& names_nothing);

// The slot's player's PlaylistType. Throws for a slot without player.
std::string GetPlaylistType(RuntimeState& state, std::int16_t slot);

}  // namespace kvo::runtime
