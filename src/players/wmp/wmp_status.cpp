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
#include "players/winamp/winamp_format.h"
#include "players/wmp/wmp_keys.h"
#include "players/wmp/wmp_player.h"

namespace kvo {
namespace {

constexpr char kNul = '\0';

std::string Joined(const std::vector<std::string>& fields) { return Join(fields, std::string_view(&kNul, 1)); }

// A whole number of a numeric text, halves to the even neighbour; nothing
// for text that is no number.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  if (!IsNumeric(text)) return std::nullopt;
  return static_cast<std::int64_t>(BankersRound(ToDouble(Variant(std::string(text)))));
}

}  // namespace

Variant WMP::GetPlayerInfo() {
  const std::string trap = Name() + " GetPlayerInfo 0";
  std::int32_t play_state = 0;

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

  services_.log.Trap(trap, [&] {
    PolledStatus polled;
    polled.status = status_;
    polled.status_changed = status_ != previous_status_;
    polled.play_state = play_state;
    polled.status_event = false;
    polled.volume = volume_;
    polled.playlist_name = playlist_name_;
    listener_.PublishStatus(index(), polled);
  });

  if (position_ != previous_position_) {
    services_.log.Trap(trap, [&] { TrackChanged(); });
  } else {
    services_.log.Trap(trap, [&] { listener_.PublishTrackUnchanged(index()); });
  }

  previous_status_ = status_;
  previous_position_ = position_;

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

void WMP::ReadRemoteState() {
  if (const std::optional<PlayerInfoRecord> record = ParsePlayerInfo(copies_.player_info)) {
    status_ = record->status;
    position_ = ToInteger(Variant(record->position));
    length_ = ToInteger(Variant(record->length));
  } else {
    status_ = std::string(kStatusUnloaded);
    position_ = -1;
    length_ = 0;
  }
  if (const auto volume = WholeNumber(copies_.volume)) volume_ = static_cast<std::int32_t>(*volume);
}

void WMP::ReadBrowserState() {
  if (const auto volume = WholeNumber(report_volume_)) volume_ = static_cast<std::int32_t>(*volume);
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
  length_ = static_cast<std::int64_t>(BankersRound(media->duration));
  volume_ = static_cast<std::int32_t>(BankersRound(ToDouble(Variant(GetCurrentVolume()))));
}

void WMP::TrackChanged() {
  listener_.PublishTrackChangeBegins(index());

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

bool WMP::FilterOnRow(std::int32_t id) {
  playlist_.Filter({db::Criterion{"ID", db::Value(id)}});
  return !playlist_.Eof();
}

std::string WMP::RowText(std::string_view field) const { return playlist_.Get(field).AsText(); }

std::string WMP::GetPlaylistInfo(std::int32_t id) {
  std::string info(1, kNul);
  services_.log.Trap(Name() + " GetPlaylistInfo", [&] {
    if (FilterOnRow(id)) info = std::string(Trim(RowText("Artist"))) + kNul + std::string(Trim(RowText("Track")));
  });
  return info;
}

void WMP::GetLibraryInfo(std::int32_t id) {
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
    // The cover is the cleaned name of the album's image file, as published.
    if (const std::size_t separator = image.find_last_of("/\\"); separator != std::string::npos) {
      image = listener_.CleanUpCover(image.substr(separator + 1));
    }
    playlist_.Set("Cover", db::Value(image));
  });
  services_.log.Trap(Name() + " GetLibraryInfo", [&] {
    if (FilterOnRow(id)) playlist_.Set("Populated", db::Value(true));
  });
  services_.log.Trap(Name() + " GetLibraryInfo", [&] { SetListingAlbum(id, album); });
}

void WMP::SetListingAlbum(std::int32_t id, const std::string& album) {
  listing_ = ListingWithAlbum(listing_, id, album);
}

std::string WMP::Unchanged(std::string record, std::string& last) const {
  if (!services_.settings.gServerBuild) return record;
  if (record == last) return std::string(kSameRecord);
  last = record;
  return record;
}

Variant WMP::GetPlaylistStatus() {
  if (Remote()) return Variant(copies_.playlist);
  std::string record(10, kNul);
  if (Handle() != 0 && position_ != -1) {
    services_.log.Trap(Name() + " GetPlaylistStatus", [&] {
      record = PlaylistRecordOf(playlist_name_, GetPlaylistInfo(position_ + 1), GetPlaylistInfo(position_ - 1),
                                highest_id_, listing_);
    });
  }
  return Variant(Unchanged(std::move(record), last_playlist_record_));
}

Variant WMP::GetCurrentStatus() {
  if (Remote()) return Variant(copies_.current);
  std::string record(9, kNul);
  if (Handle() != 0 && position_ != -1) {
    services_.log.Trap(Name() + " GetCurrentStatus", [&] {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - track_start_);
      record = Joined({playlist_name_, cdjid_, track_number_, "", artist_, album_, track_, length_text_,
                       std::to_string(elapsed.count()), cover_});
    });
  }
  return Variant(Unchanged(std::move(record), last_current_record_));
}

std::string WMP::GetCurrentVolume() {
  if (Remote()) return copies_.volume;
  if (CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild) return report_volume_;
  return std::to_string(Control().Volume());
}

std::int32_t WMP::BrowserVolume() const {
  const std::optional<std::int64_t> volume = WholeNumber(report_volume_);
  return volume ? static_cast<std::int32_t>(std::clamp<std::int64_t>(*volume, 0, 100)) : 0;
}

}  // namespace kvo
