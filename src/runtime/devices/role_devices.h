#pragma once

// The role devices (sixteen codes of setting TTFDevice) and the composite
// devices "Any Player" (unit 1, following the players' Status devices) and
// "Any Playlist" (unit 2, following their Playlist Status devices). Host
// thread only.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The role names, in the order of setting TTFDevice; also the names of the
// role devices.
inline constexpr std::array<const char*, 16> kRoleDeviceNames = {
    "CURRENT_SONG_DEVICE", "EXPLODE_DEVICE", "ALBUM_DEVICE", "ARTIST_DEVICE",
    "TRACK_DEVICE", "LENGTH_DEVICE", "COVER_DEVICE", "CDJID_DEVICE",
    "TRACK_NUMBER_DEVICE", "LYRICS_DEVICE", "SEARCH_DEVICE", "PLAYLIST_DEVICE",
    "CURRENT_PLAYER_DEVICE", "LAST_10_DEVICE", "STATUS_DEVICE", "UPDATE_DEVICE"};

namespace devices {

// Creates a device (location "CDJ", no interface) at every non-empty code of
// the list, named by its role, or by the code itself beyond the sixteenth
// item. A code that already has a device is left as it is. Failures are
// logged as "CreateTTFDevices" and the next code is done. GetIni calls it
// while PopulateTTFDevices is on.
void CreateTTFDevices(RuntimeState& state, const std::vector<std::string>& codes) noexcept;

}  // namespace devices

// Sets a player's Status (odd unit) or Playlist Status (even unit) device to
// `status` (2 on, 3 off) and brings its composite device in line: on while
// the same kind of device of any enabled slot is on, else off. Nothing
// without a house code. A failure is logged as "UpdateCompositeStatus".
void UpdateCompositeStatus(RuntimeState& state, std::string_view device_code, std::int32_t status) noexcept;

// Sets a device that is on to off, any other to on. Throws what the host throws.
void ToggleDevice(RuntimeState& state, std::string_view device_code);

}  // namespace kvo::runtime
