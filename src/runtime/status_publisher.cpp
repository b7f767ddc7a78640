/*
 * Carries a poll's result to the host's devices, both the slot's own and the composite ones that
 * the slots share. Device codes are looked up on each call, and an empty code passes that device
 * over. No copy of what was last published is kept here: volume and playlist name are compared
 * with the strings the host holds, while a change of status is told by the poll's own flag. For a
 * new track, PublishCover builds the line that PublishTrackText writes.
 */
#include "runtime/status_publisher.h"

#include <cctype>
#include <cstdlib>

#include "common/vb.h"
#include "platform/host/host_application.h"
#include "platform/host/host_callback.h"
#include "runtime/devices/device_helpers.h"
#include "runtime/devices/device_layout.h"
#include "runtime/devices/role_devices.h"

namespace kvo::runtime {
namespace {

constexpr const char* kNoCover = "notfnd.jpg";

// House code and unit number joined without a separator: "K" and unit 1 give "K1".
std::string CompositeCode(const RuntimeState& state, int unit) { return state.gHouseCode + std::to_string(unit); }

}  // namespace

void PublishStatus(RuntimeState& state, std::int16_t slot, const PolledStatus& polled) {
  if (state.gHouseCode.empty()) return;
  host::HostApplication& hs = state.host.Hs();

  const std::string status_code = PlayerDeviceCode(state, slot, PlayerDevice::Status);
  if (!status_code.empty()) {
    if (polled.status_changed) {
      const std::string any_player = CompositeCode(state, kAnyPlayerUnit);
      // A status-only player raises no events here, even with status_event set, but its strings
      // and On command still go out.
      if (!polled.status_only && polled.status_event) {
        state.host.Callback().ValueChangeEvent(status_code, polled.play_state);
        state.host.Callback().ValueChangeEvent(any_player, polled.play_state);
      }
      hs.SetDeviceString(status_code, polled.status);
      hs.SetDeviceString(any_player, polled.status);
      UpdateCompositeStatus(state, status_code, kDeviceOn);
    } else if (hs.IsON(status_code)) {
      UpdateCompositeStatus(state, status_code, kDeviceOff);
    }
  }
  // Volume and playlist name of a status-only player are not published.
  if (polled.status_only) return;

  const std::string volume_code = PlayerDeviceCode(state, slot, PlayerDevice::Volume);
  // A negative volume means unknown. The device string ends in "%", so its number is taken with
  // Val before comparing.
  if (polled.volume >= 0 && !volume_code.empty() && Val(hs.DeviceString(volume_code)) != polled.volume) {
    state.host.Callback().ValueChangeEvent(volume_code, polled.volume);
    hs.SetDeviceString(volume_code, std::to_string(polled.volume) + "%");
  }

  const std::string playlist_code = PlayerDeviceCode(state, slot, PlayerDevice::Playlist);
  if (!playlist_code.empty() && hs.DeviceString(playlist_code) != polled.playlist_name) {
    hs.SetDeviceString(playlist_code, polled.playlist_name);
  }
}

void PublishTrackChangeBegins(RuntimeState& state, std::int16_t slot) {
  const std::string track_code = PlayerDeviceCode(state, slot, PlayerDevice::PlaylistStatus);
  if (!track_code.empty()) UpdateCompositeStatus(state, track_code, kDeviceOn);
}

std::string PublishCover(RuntimeState& state, const std::string& cover, const std::string& artist,
                         const std::string& title) {
  std::string image_tag;
  if (cover.empty() || cover == kNoCover) {
    ResizeCover(state, state.settings.gAppPath + "/html" + GetRandomSplash(state), artist + "<br>" + title);
  } else {
    // The parts are joined as they stand, so coverPath must bring its own slashes: "/covers/" and
    // "a.jpg" give "/covers/a.jpg" here and gAppPath + "/html/covers/a.jpg" for the scaling.
    image_tag = "<img src='" + state.settings.coverPath + cover + "' height='16' width='16'>";
    ResizeCover(state, state.settings.gAppPath + "/html" + state.settings.coverPath + cover, title);
  }
  return image_tag + artist + " - " + title;
}

void PublishTrackText(RuntimeState& state, std::int16_t slot, const std::string& track_text) {
  if (state.gHouseCode.empty()) return;
  const std::string any_playlist = CompositeCode(state, kAnyPlaylistUnit);
  const std::string track_code = PlayerDeviceCode(state, slot, PlayerDevice::PlaylistStatus);
  if (!track_code.empty()) state.host.Hs().SetDeviceString(track_code, track_text);
  state.host.Hs().SetDeviceString(any_playlist, track_text);
  // Toggled only after both strings are written, so that whatever reacts to a toggle finds the new
  // text.
  if (!track_code.empty()) ToggleDevice(state, track_code);
  ToggleDevice(state, any_playlist);
}

void PublishTrackUnchanged(RuntimeState& state, std::int16_t slot) {
  if (state.gHouseCode.empty()) return;
  const std::string track_code = PlayerDeviceCode(state, slot, PlayerDevice::PlaylistStatus);
  if (!track_code.empty() && state.host.Hs().IsON(track_code)) UpdateCompositeStatus(state, track_code, kDeviceOn);
}

}  // namespace kvo::runtime
