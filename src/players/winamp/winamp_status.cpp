// The Winamp player: the poll, the status getters and the library lookup of
// a new track.

#include <cmath>

#include "common/fast_string.h"
#include "common/text.h"
#include "common/vb.h"
#include "platform/db/database.h"
#include "players/player_services.h"
#include "players/playlist_listing.h"
#include "players/status_records.h"
#include "players/winamp/winamp_format.h"
#include "players/winamp/winamp_player.h"

namespace kvo {
namespace {

constexpr char kNul = '\0';

}  // namespace

Variant Winamp::GetPlayerInfo() {
  const std::string trap = Name() + " GetPlayerInfo 0";

  // 1. The state: the remote copy, Winamp's answers, or no window.
  services_.log.Trap(trap, [&] {
    // What a call waits for may have come.
    LookAtWait();
    // A Winamp whose window opened since the last poll (one started by a
    // playlist load comes up after it) is attached now.
    if (!IsRemote() && Handle() == 0) {
      if (const winmsg::Hwnd window = services_.slots.FindSlotWindow(index())) {
        SetHandle(window);
        LookAtWait();
      }
    }
    if (IsRemote()) {
      ReadRemoteState();
    } else if (Handle() != 0 && WindowExists()) {
      ReadLocalState();
    } else {
      // (A window that goes while a call waits on it is that call's to notice.)
      if (Handle() != 0 && wait_ == nullptr) {
        services_.log.WriteLog("kvoMusic", Name() + " window " + std::to_string(Handle()) + " is no longer available");
        ForgetWindow();
        program_gone_ = true;
      }
      NoWindowState();
    }
  });

  // 2. The Status, "Any Player", Volume and Playlist devices, a track
  // change, the title and artist at the position.
  tracks_.EndPoll(
      trap, {.status = status_, .play_state = IsRemote() ? 0 : play_state_, .volume = volume_, .playlist_name = playlist_name_},
      position_, [&] { TrackChanged(); }, IsRemote() && tracks_.RemoteTrackDiffers(copies_.current));

  return Variant(BuildPlayerInfo({status_, std::to_string(position_), std::to_string(length_)}));
}

void Winamp::SetCurrentStatus(const std::string& sText) {
  copies_.SetCurrentStatus(sText);
  if (std::string name = copies_.CurrentPlaylistName(); !name.empty()) playlist_name_ = std::move(name);
}

void Winamp::ReadRemoteState() {
  // The volume is the server's last answer when it is a number, else not
  // known (its device is left alone); the play-state code stays 0.
  const bool reported = copies_.ReadPlayerInfo(status_, position_, length_);
  volume_ = reported ? copies_.Volume().value_or(-1) : -1;
}

void Winamp::ReadLocalState() {
  const std::optional<std::int64_t> position = AskNow(winamp::kUserPosition, 0);
  services_.loop.LetPendingEventsRun();
  const std::optional<std::int64_t> play_state = position ? AskNow(winamp::kUserPlayState, 0) : std::nullopt;
  services_.loop.LetPendingEventsRun();
  const std::optional<std::int64_t> length = play_state ? AskNow(winamp::kUserTrackLength, 1) : std::nullopt;
  const std::string volume = length ? GetCurrentVolume() : std::string();
  services_.loop.LetPendingEventsRun();
  // A window that stopped answering on the way shows what it showed.
  if (!length || !Answering()) return;
  position_ = static_cast<std::int32_t>(*position);
  play_state_ = static_cast<std::int32_t>(*play_state);
  status_ = play_state_ == 1   ? std::string(kStatusPlaying)
            : play_state_ == 3 ? std::string(kStatusPaused)
                               : std::string(kStatusStopped);
  length_ = *length;
  volume_ = volume.empty() ? 0 : ToLong(Variant(volume));
}

void Winamp::NoWindowState() {
  status_ = std::string(kStatusUnloaded);
  play_state_ = 0;
  position_ = -1;
  length_ = 0;
  volume_ = -1;
}

void Winamp::TrackChanged() {
  listener_.PublishTrackChangeBegins(index());

  if (StopCount() > 0) {
    SetStopCount(static_cast<std::int16_t>(StopCount() - 1));
    if (StopCount() == 0) Self().PausePlayer();
  }

  if (IsRemote()) return tracks_.RemoteTrackChanged(copies_.current);
  tracks_.TrackChanged(position_, length_, [this](std::string image) { return CoverOf(std::move(image)); });
}

// The cleaned name of the album's image file when the cover lies in the web
// folder, else "notfnd.jpg". The server names the cover without looking for
// it: the covers lie in the plug-in's web folder.
std::string Winamp::CoverOf(std::string image) {
  const std::size_t separator = image.find_last_of("/\\");
  bool found = false;
  if (separator != std::string::npos) {
    image = services_.names.CleanUpCover(image.substr(separator + 1));
    const PlayerSettings& settings = services_.settings;
    std::error_code error;
    found = settings.gServerBuild ||
            std::filesystem::exists(settings.gAppPath + "/html" + ReplaceAll(settings.coverPath + image, "\\", "/"),
                                    error);
  }
  return found ? image : std::string("notfnd.jpg");
}

std::string Winamp::GetPlayerStatus() {
  std::string answer;
  services_.log.Trap(Name() + " GetPlayerStatus", [&] {
    LookAtWait();
    if (!IsRemote() && Handle() == 0) {
      services_.slots.SetUpSlotAgain(index());
      LookAtWait();
      answer = std::string(kStatusUnloaded);
    } else {
      answer = status_;
    }
  });
  return answer;
}

PlaylistStatus Winamp::GetPlaylistStatus() {
  if (IsRemote()) return copies_.playlist;
  if (Handle() == 0 || position_ == -1) return PlaylistStatus(std::string(10, kNul));
  PlaylistStatus record(std::string{});
  services_.log.Trap(Name() + " GetPlaylistStatus", [&] { record = tracks_.PlaylistRecord(playlist_name_, position_); });
  return record;
}

Variant Winamp::GetCurrentStatus() {
  if (IsRemote()) return Variant(copies_.current);
  if (Handle() == 0 || position_ == -1) return Variant(std::string(9, kNul));
  std::string record;
  services_.log.Trap(Name() + " GetCurrentStatus", [&] { record = tracks_.CurrentRecord(playlist_name_); });
  return Variant(record);
}

std::string Winamp::GetCurrentVolume() {
  std::string volume;
  if (const std::optional<std::string> scripted = services_.script.ScriptCurrentVolume(index())) volume = *scripted;
  if (volume.empty()) {
    if (IsRemote()) {
      volume = copies_.volume;
    } else if (const std::optional<std::int64_t> answer = AskNow(winamp::kUserVolume, winamp::kAskVolume)) {
      volume = std::to_string(winamp::VolumePercent(*answer));
      services_.loop.LetPendingEventsRun();
    }
  }
  return volume;
}

}  // namespace kvo
