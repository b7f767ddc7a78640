#pragma once

// Publishing a player's polled state: its Status, Volume, Playlist and
// Playlist Status devices, the composite devices "Any Player" and "Any
// Playlist", and the scaled cover of a new track. Written for the Winamp
// player's poll; the media player and the jukebox players publish through
// the same calls. Nothing is written without a house code, nor for a device
// unit the slot does not own. Host thread only; the calls throw what the host
// throws (the player's poll traps it).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "players/player_services.h"
#include "runtime/covers/cover_images.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// After a poll: on a change of status, ValueChangeEvent of the Status device
// and of unit 1 with the play-state code (unless the player raises none),
// both device strings set to the
// status word, and the Status device switched on (with "Any Player"); without
// a change, a Status device that is on is switched off. Then the Volume
// device (volume and "%", with a ValueChangeEvent) when the volume is known
// and differs, and the Playlist device when the playlist name differs.
void PublishStatus(RuntimeState& state, std::int16_t slot, const PolledStatus& polled);

// A track change begins: the Playlist Status device goes on (with "Any Playlist").
void PublishTrackChangeBegins(RuntimeState& state, std::int16_t slot);

// The new track's cover scaled for the cover frame (a splash image captioned
// artist "<br>" title when the track has none) and its device text: the small
// cover image tag (none without cover), artist, " - " and title.
std::string PublishCover(RuntimeState& state, const std::string& cover, const std::string& artist,
                         const std::string& title);

// The track text on the Playlist Status device and on "Any Playlist"; both
// are toggled, which tells the host the track changed.
void PublishTrackText(RuntimeState& state, std::int16_t slot, const std::string& track_text);

// No track change: a Playlist Status device that is on stays on.
void PublishTrackUnchanged(RuntimeState& state, std::int16_t slot);

}  // namespace kvo::runtime
