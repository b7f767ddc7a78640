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

std::string Joined(const std::vector<std::string>& fields) { return Join(fields, std::string_view(&kNul, 1)); }

}  // namespace

Variant Winamp::GetPlayerInfo() {
  const std::string trap = Name() + " GetPlayerInfo 0";
  std::int32_t play_state = 0;

  // 1. The state: the remote copy, Winamp's answers, or no window.
  services_.log.Trap(trap, [&] {
    if (IsRemote()) {
      ReadRemoteState();
    } else if (Handle() != 0 && WindowExists()) {
      ReadLocalState(play_state);
    } else {
      if (Handle() != 0) {
        services_.log.WriteLog("kvoMusic", Name() + " window " + std::to_string(Handle()) + " is no longer available");
        BasicPlayer::SetHandle(0);  // the host variable keeps the old handle
      }
      NoWindowState();
    }
  });

  // 2. The Status, "Any Player", Volume and Playlist devices.
  services_.log.Trap(trap, [&] {
    PolledStatus polled;
    polled.status = status_;
    polled.status_changed = status_ != previous_status_;
    polled.play_state = play_state;
    polled.volume = volume_;
    polled.playlist_name = playlist_name_;
    listener_.PublishStatus(index(), polled);
  });

  // 3. A track change.
  if (position_ != previous_position_) {
    services_.log.Trap(trap, [&] { TrackChanged(); });
  } else {
    services_.log.Trap(trap, [&] { listener_.PublishTrackUnchanged(index()); });
  }

  // 4. The change detection of the next poll.
  previous_status_ = status_;
  previous_position_ = position_;

  // 5. Title and artist of the row at the position.
  services_.log.Trap(trap, [&] {
    if (FilterOnRow(position_)) {
      track_ = std::string(Trim(RowText("Track")));
      artist_ = std::string(Trim(RowText("Artist")));
    } else {
      track_.clear();
      artist_.clear();
    }
  });

  return Variant(BuildPlayerInfo({status_, std::to_string(position_), std::to_string(length_)}));
}

void Winamp::ReadRemoteState() {
  // The volume is the server's last answer when it is a number, else not
  // known (its device is left alone); the play-state code stays 0.
  if (const std::optional<PlayerInfoRecord> record = ParsePlayerInfo(copies_.player_info)) {
    status_ = record->status;
    position_ = ToInteger(Variant(record->position));
    length_ = ToInteger(Variant(record->length));
    volume_ = IsNumeric(copies_.volume) ? static_cast<std::int32_t>(BankersRound(ToDouble(Variant(copies_.volume)))) : -1;
  } else {
    status_ = std::string(kStatusUnloaded);
    position_ = -1;
    length_ = 0;
    volume_ = -1;
  }
}

void Winamp::ReadLocalState(std::int32_t& play_state) {
  position_ = static_cast<std::int32_t>(SendUser(winamp::kUserPosition, 0));
  services_.loop.LetPendingEventsRun();
  play_state = static_cast<std::int32_t>(SendUser(winamp::kUserPlayState, 0));
  services_.loop.LetPendingEventsRun();
  status_ = play_state == 1   ? std::string(kStatusPlaying)
            : play_state == 3 ? std::string(kStatusPaused)
                              : std::string(kStatusStopped);
  length_ = SendUser(winamp::kUserTrackLength, 1);
  const std::string volume = GetCurrentVolume();
  volume_ = volume.empty() ? 0 : static_cast<std::int32_t>(BankersRound(ToDouble(Variant(volume))));
  services_.loop.LetPendingEventsRun();
}

void Winamp::NoWindowState() {
  status_ = std::string(kStatusUnloaded);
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

  previous_artist_ = artist_;
  previous_track_ = track_;

  if (FilterOnRow(position_)) {
    if (!playlist_.Get("Populated").AsBool()) GetLibraryInfo(position_);
    FilterOnRow(position_);
    track_ = std::string(Trim(RowText("Track")));
    artist_ = std::string(Trim(RowText("Artist")));
    cdjid_ = std::string(Trim(RowText("CDJID")));
    track_number_ = std::string(Trim(RowText("TrackNum")));
    album_ = std::string(Trim(RowText("Album")));
    track_start_ = std::chrono::system_clock::now();
    cover_ = std::string(Trim(RowText("Cover")));
    const std::string seconds = length_ > 0 ? std::to_string(length_) : std::string(Trim(RowText("Length")));
    length_text_ = winamp::LengthText(IsNumeric(seconds) ? static_cast<std::int64_t>(ToDouble(Variant(seconds))) : 0);
  } else {
    track_.clear();
    artist_.clear();
    cdjid_.clear();
    track_number_.clear();
    album_.clear();
    cover_.clear();
    length_text_.clear();
    track_start_ = std::chrono::system_clock::now();
  }

  const std::string track_text = listener_.PublishCover(cover_, artist_, track_);
  listener_.PublishTrackText(index(), track_text);
}

bool Winamp::FilterOnRow(std::int32_t id) {
  playlist_.Filter({db::Criterion{"ID", db::Value(id)}});
  return !playlist_.Eof();
}

std::string Winamp::RowText(std::string_view field) const { return playlist_.Get(field).AsText(); }

std::string Winamp::GetPlaylistInfo(std::int32_t id) {
  std::string info(1, kNul);
  services_.log.Trap(Name() + " GetPlaylistInfo", [&] {
    if (FilterOnRow(id)) {
      info = std::string(Trim(RowText("Artist"))) + kNul + std::string(Trim(RowText("Track")));
    }
  });
  return info;
}

void Winamp::GetLibraryInfo(std::int32_t id) {
  std::string album;
  services_.log.Trap(Name() + " GetLibraryInfo", [&] {
    if (!database_) throw std::runtime_error("no connection to the library database");
    db::Statement query = database_->Prepare(
        "SELECT Albums.CDJID, Albums.Title, Albums.Artist, Albums.ImageFile, Tracks.Track, Tracks.SoundFile "
        "FROM Albums INNER JOIN Tracks ON Albums.CDJID = Tracks.CDJID WHERE Tracks.SoundFile = ?");
    query.BindAll(RowText("Filename"));
    if (!query.Step()) return;
    playlist_.Set("CDJID", db::Value(query.GetText(0)));
    playlist_.Set("TrackNum", db::Value(query.GetText(4)));
    album = query.IsNull(1) ? std::string() : query.GetText(1);
    std::string image = query.IsNull(3) ? std::string() : query.GetText(3);
    playlist_.Set("Album", db::Value(album));
    const std::size_t separator = image.find_last_of("/\\");
    bool found = false;
    if (separator != std::string::npos) {
      image = listener_.CleanUpCover(image.substr(separator + 1));
      const PlayerSettings& settings = services_.settings;
      std::error_code error;
      // The server names the cover without looking for it: the covers lie
      // in the plug-in's web folder.
      found = settings.gServerBuild ||
              std::filesystem::exists(settings.gAppPath + "/html" + ReplaceAll(settings.coverPath + image, "\\", "/"),
                                      error);
    }
    playlist_.Set("Cover", db::Value(found ? image : std::string("notfnd.jpg")));
  });
  services_.log.Trap(Name() + " GetLibraryInfo", [&] {
    if (FilterOnRow(id)) playlist_.Set("Populated", db::Value(true));
  });
  services_.log.Trap(Name() + " GetLibraryInfo", [&] { SetListingAlbum(id, album); });
}

void Winamp::SetListingAlbum(std::int32_t id, const std::string& album) {
  listing_ = ListingWithAlbum(listing_, id, album);
}

std::string Winamp::GetPlayerStatus() {
  std::string answer;
  services_.log.Trap(Name() + " GetPlayerStatus", [&] {
    if (!IsRemote() && Handle() == 0) {
      listener_.SetUpSlotAgain(index());
      answer = std::string(kStatusUnloaded);
    } else {
      answer = status_;
    }
  });
  return answer;
}

Variant Winamp::GetPlaylistStatus() {
  if (IsRemote()) return Variant(copies_.playlist);
  if (Handle() == 0 || position_ == -1) return Variant(std::string(10, kNul));
  std::string record;
  services_.log.Trap(Name() + " GetPlaylistStatus", [&] {
    record = PlaylistRecordOf(playlist_name_, GetPlaylistInfo(position_ + 1), GetPlaylistInfo(position_ - 1),
                              highest_id_, listing_);
  });
  return Variant(record);
}

Variant Winamp::GetCurrentStatus() {
  if (IsRemote()) return Variant(copies_.current);
  if (Handle() == 0 || position_ == -1) return Variant(std::string(9, kNul));
  std::string record;
  services_.log.Trap(Name() + " GetCurrentStatus", [&] {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - track_start_);
    record = Joined({playlist_name_, cdjid_, track_number_, "", artist_, album_, track_, length_text_,
                     std::to_string(elapsed.count()), cover_});
  });
  return Variant(record);
}

std::string Winamp::GetCurrentVolume() {
  std::string volume;
  if (const std::optional<std::string> scripted = listener_.ScriptCurrentVolume(index())) volume = *scripted;
  if (volume.empty()) {
    if (IsRemote()) {
      volume = copies_.volume;
    } else if (Handle() != 0) {
      volume = std::to_string(AskVolumePercent());
      services_.loop.LetPendingEventsRun();
    }
  }
  return volume;
}

}  // namespace kvo
