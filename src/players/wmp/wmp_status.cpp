// The media player: the poll, the status getters and the library lookup of a
// new track.

#include <array>
#include <cmath>

#include "common/fast_string.h"
#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/db/database.h"
#include "platform/media/media_control.h"
#include "players/playlist_listing.h"
#include "players/status_records.h"
#include "players/wmp/wmp_keys.h"
#include "players/wmp/wmp_player.h"

namespace kvo {
namespace {

constexpr char kNul = '\0';

// A whole number of a numeric text, halves to the even neighbour; nothing
// for text that is no number; an overflow error beyond the whole numbers.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  if (!IsNumeric(text)) return std::nullopt;
  return RoundToWhole(ToDouble(Variant(std::string(text))));
}

}  // namespace

Variant WMP::GetPlayerInfo() {
  const std::string trap = Name() + " GetPlayerInfo 0";
  std::int32_t play_state = 0;
  TakeOverRead();

  services_.log.Trap(trap, [&] {
    switch (CurrentMode()) {
      case Mode::kRemote: ReadRemoteState(); break;
      case Mode::kBrowser:
        if (!services_.settings.gServerBuild) {
          ReadBrowserState();
          break;
        }
        [[fallthrough]];  // the server drives no browser: a player without control
      case Mode::kLocalControl: ReadLocalState(play_state); break;
    }
  });

  // The media player raises no value change: its play states are not the
  // values its devices name.
  tracks_.EndPoll(
      trap,
      {.status = status_,
       .play_state = play_state,
       .status_event = false,
       .volume = volume_,
       .playlist_name = playlist_name_},
      position_, [&] { TrackChanged(); }, Remote() && tracks_.RemoteTrackDiffers(copies_.current));
  if (CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild) {
    services_.log.Trap(trap, [&] { FollowBrowserPlace(); });
  }

  return Variant(BuildPlayerInfo({status_, std::to_string(position_), std::to_string(length_)}));
}

void WMP::SetCurrentStatus(const std::string& sText) {
  copies_.SetCurrentStatus(sText);
  if (std::string name = copies_.CurrentPlaylistName(); !name.empty()) playlist_name_ = std::move(name);
}

void WMP::ReadRemoteState() {
  // The volume is the server's last answer when it is a number, else the one before.
  copies_.ReadPlayerInfo(status_, position_, length_);
  if (const std::optional<std::int32_t> volume = copies_.Volume()) volume_ = *volume;
}

void WMP::ReadBrowserState() {
  if (const auto volume = WholeNumber(report_volume_)) volume_ = CheckedLong(*volume);
  const auto found = dictionary_.find(wmp::BrowserItemKey(report_media_));
  if (report_media_.empty() || found == dictionary_.end()) {
    status_ = std::string(kStatusUnloaded);
    position_ = -1;
    length_ = 0;
    return;
  }
  position_ = found->second;
  const std::optional<std::int64_t> state = WholeNumber(report_state_);
  if (!state) throw VbError(kErrTypeMismatch, "Type mismatch");
  status_ = std::string(wmp::PlayStateName(*state));
  if (const auto duration = WholeNumber(report_duration_)) length_ = *duration;
  // The item the house started there, before the page reports it.
  if (const std::int32_t started = BrowserItem();
      started != position_ && started >= 0 && control_ != nullptr && started < control_->Count()) {
    position_ = started;
    length_ = RoundToWhole(control_->item(started).duration);
  }
}

void WMP::ReadLocalState(std::int32_t& play_state) {
  // A player that holds no control has no media either.
  const std::optional<media::MediaItem> media = control_ != nullptr ? control_->currentMedia() : std::nullopt;
  const auto found = media ? dictionary_.find(media->sourceURL) : dictionary_.end();
  if (!media || found == dictionary_.end()) {
    status_ = std::string(kStatusUnloaded);
    position_ = -1;
    length_ = 0;
    volume_ = -1;
    return;
  }
  position_ = found->second;
  play_state = control_->playState();
  status_ = std::string(wmp::PlayStateName(play_state));
  length_ = RoundToWhole(media->duration);
  volume_ = ToLong(Variant(GetCurrentVolume()));
}

void WMP::TrackChanged() {
  listener_.PublishTrackChangeBegins(index());
  if (Remote()) return tracks_.RemoteTrackChanged(copies_.current);
  tracks_.TrackChanged(position_, length_, [this](std::string image) { return CoverOf(std::move(image)); });
}

// The cleaned name of the album's image file, as published.
std::string WMP::CoverOf(std::string image) {
  if (const std::size_t separator = image.find_last_of("/\\"); separator != std::string::npos) {
    image = services_.names.CleanUpCover(image.substr(separator + 1));
  }
  return image;
}

PlaylistStatus WMP::GetPlaylistStatus() {
  if (Remote()) return copies_.playlist;
  PlaylistStatus record(std::string(10, kNul));
  if (Handle() != 0 && position_ != -1) {
    services_.log.Trap(Name() + " GetPlaylistStatus", [&] {
      record = tracks_.PlaylistRecord(playlist_name_, position_);
    });
  }
  return record;
}

Variant WMP::GetCurrentStatus() {
  if (Remote()) return Variant(copies_.current);
  std::string record(9, kNul);
  if (Handle() != 0 && position_ != -1) {
    services_.log.Trap(Name() + " GetCurrentStatus", [&] {
      record = tracks_.CurrentRecord(playlist_name_);
    });
  }
  return Variant(std::move(record));
}

std::string WMP::GetCurrentVolume() {
  if (Remote()) return copies_.volume;
  if (CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild) return report_volume_;
  return std::to_string(Control().Volume());
}

}  // namespace kvo
