#pragma once

// The hidden form of the media players, WMPForm: fourteen media-player
// controls numbered 0 to 13, all made when the form is loaded. Control k is
// the control of the k-th local media player; control 13 also holds the
// playlists of players that play in a browser. Host thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/media/media_control.h"

namespace kvo::media {

class WMPForm {
 public:
  static constexpr std::int32_t kControlCount = 14;
  static constexpr std::int32_t kBrowserControl = 13;

  // The controls are simulated ones on this clock (the steady clock when empty).
  explicit WMPForm(MediaClock clock = {}) : clock_(std::move(clock)) {}

  // The clock of the controls the next Load makes (tests move their own).
  void SetClock(MediaClock clock) { clock_ = std::move(clock); }

  bool IsLoaded() const noexcept { return loaded_; }
  // Makes the fourteen controls; nothing when loaded.
  void Load();
  // Control k of the form (WMP1(k)), loading the form first. Throws VbError 9
  // "Subscript out of range" for k outside 0 to 13.
  MediaControl& Control(std::int32_t k);

 private:
  MediaClock clock_;
  bool loaded_ = false;
  std::array<std::unique_ptr<MediaControl>, kControlCount> controls_{};
};

}  // namespace kvo::media
