#include "players/tracked_playlist.h"

#include <cmath>
#include <system_error>

#include "common/fast_string.h"
#include "common/text.h"
#include "common/vb.h"
#include "library/track_queries.h"
#include "platform/db/database.h"
#include "players/basic_player.h"
#include "players/player_services.h"
#include "players/playlist_listing.h"
#include "players/status_records.h"
#include "players/winamp/winamp_format.h"

namespace kvo {
namespace {

constexpr char kNul = '\0';

}  // namespace

TrackedPlaylist::TrackedPlaylist(const BasicPlayer& player, const PlayerServices& services, PlayerListener& listener)
    : player_(player), services_(services), listener_(listener), track_start_(now()) {}

TrackedPlaylist::~TrackedPlaylist() = default;

void TrackedPlaylist::OpenLibrary() {
  const std::string& file = services_.settings.gLibraryDatabase;
  std::error_code error;
  if (!file.empty() && std::filesystem::is_regular_file(file, error)) {
    database = std::make_unique<db::Database>(db::Database::Open(file, db::OpenMode::kReadOnly));
  }
}

void TrackedPlaylist::CreateRecordset() { CreatePlaylistRecordset(rows, dictionary); }

void TrackedPlaylist::Load(const std::filesystem::path& file, bool debug_mode) {
  Fill(debug_mode,
       [&](const M3uReaderHooks& hooks) { return LoadM3uPlaylist(file, rows, dictionary, hooks); });
}

void TrackedPlaylist::LoadText(std::string_view text, bool debug_mode) {
  Fill(debug_mode,
       [&](const M3uReaderHooks& hooks) { return ReadM3uPlaylist(text, rows, dictionary, hooks); });
}

void TrackedPlaylist::Fill(bool debug_mode, const std::function<std::string(const M3uReaderHooks&)>& read) {
  M3uReaderHooks hooks;
  hooks.no_nasties = [this](std::string_view text) { return services_.names.NoNasties(text); };
  hooks.write_log = [this](std::string_view source, std::string_view message) { services_.log.WriteLog(source, message); };
  hooks.log_error = [this](std::string_view message, const std::exception& error) { services_.log.LogError(message, error); };
  hooks.debug_mode = debug_mode;
  previous_position_ = -1;
  listing = read(hooks);
  rows.ClearFilter();
  rows.Sort({{"ID"}});
  highest_id = 0;
  if (rows.RecordCount() > 0) {
    rows.MoveLast();
    highest_id = static_cast<std::int32_t>(rows.Get("ID").AsInt());
  }
}

bool TrackedPlaylist::FilterOnRow(std::int32_t id) {
  rows.Filter({db::Criterion{"ID", db::Value(id)}});
  return !rows.Eof();
}

std::string TrackedPlaylist::RowText(std::string_view field) const { return rows.Get(field).AsText(); }

void TrackedPlaylist::TrackChanged(std::int32_t position, std::int64_t length, const CoverOf& cover_of) {
  if (FilterOnRow(position)) {
    if (!rows.Get("Populated").AsBool()) LookUpLibrary(position, cover_of);
    FilterOnRow(position);
    track_ = std::string(Trim(RowText("Track")));
    artist_ = std::string(Trim(RowText("Artist")));
    cdjid_ = std::string(Trim(RowText("CDJID")));
    track_number_ = std::string(Trim(RowText("TrackNum")));
    album_ = std::string(Trim(RowText("Album")));
    track_start_ = now();
    cover_ = std::string(Trim(RowText("Cover")));
    const std::string seconds = length > 0 ? std::to_string(length) : std::string(Trim(RowText("Length")));
    length_text_ = winamp::LengthText(IsNumeric(seconds) ? RoundToWhole(std::trunc(ToDouble(Variant(seconds)))) : 0);
  } else {
    track_.clear();
    artist_.clear();
    cdjid_.clear();
    track_number_.clear();
    album_.clear();
    cover_.clear();
    length_text_.clear();
    track_start_ = now();
  }
  PublishTrack();
}

void TrackedPlaylist::PublishTrack() {
  const std::string track_text = listener_.PublishCover(cover_, artist_, track_);
  // No track (the player has none, or its program is gone) shows no text.
  listener_.PublishTrackText(player_.index(), artist_.empty() && track_.empty() ? std::string() : track_text);
}

namespace {

// The fields of a Winamp or media player's current-track record; none for a
// record of another shape.
std::vector<std::string> CurrentTrackFields(std::string_view record) {
  std::vector<std::string> fields = Split(record, std::string_view(&kNul, 1));
  if (fields.size() != 10) fields.clear();
  return fields;
}

std::string ArtistAndTitle(const std::vector<std::string>& fields) {
  return fields.empty() ? std::string() : fields[4] + kNul + fields[6];
}

}  // namespace

void TrackedPlaylist::RemoteTrackChanged(std::string_view current_record) {
  const std::vector<std::string> fields = CurrentTrackFields(current_record);
  const auto field = [&](std::size_t n) { return fields.empty() ? std::string() : std::string(Trim(fields[n])); };
  cdjid_ = field(1);
  track_number_ = field(2);
  artist_ = field(4);
  album_ = field(5);
  track_ = field(6);
  length_text_ = field(7);
  cover_ = field(9);
  track_start_ = std::chrono::system_clock::now();
  remote_track_ = ArtistAndTitle(fields);
  PublishTrack();
}

bool TrackedPlaylist::RemoteTrackDiffers(std::string_view current_record) const {
  return ArtistAndTitle(CurrentTrackFields(current_record)) != remote_track_;
}

void TrackedPlaylist::EndPoll(const std::string& trap, PolledStatus polled, std::int32_t position,
                              const std::function<void()>& track_changed, bool track_differs) {
  services_.log.Trap(trap, [&] {
    polled.status_changed = polled.status != previous_status_;
    listener_.PublishStatus(player_.index(), polled);
  });
  if (position != previous_position_ || track_differs) {
    services_.log.Trap(trap, track_changed);
  } else {
    services_.log.Trap(trap, [&] { listener_.PublishTrackUnchanged(player_.index()); });
  }
  // A pause holds the seconds played: its length is added to the start.
  const bool paused = polled.status == kStatusPaused;
  if (position != previous_position_) paused_since_.reset();
  if (paused && !paused_since_) {
    paused_since_ = now();
  } else if (!paused && paused_since_) {
    track_start_ += now() - *paused_since_;
    paused_since_.reset();
  }
  previous_status_ = polled.status;
  previous_position_ = position;
  services_.log.Trap(trap, [&] { ReadTitleAndArtist(position); });
}

void TrackedPlaylist::ReadTitleAndArtist(std::int32_t position) {
  if (FilterOnRow(position)) {
    track_ = std::string(Trim(RowText("Track")));
    artist_ = std::string(Trim(RowText("Artist")));
  } else {
    track_.clear();
    artist_.clear();
  }
}

std::string TrackedPlaylist::PlaylistInfo(std::int32_t id) {
  std::string info(1, kNul);
  services_.log.Trap(player_.Name() + " GetPlaylistInfo", [&] {
    if (FilterOnRow(id)) info = std::string(Trim(RowText("Artist"))) + kNul + std::string(Trim(RowText("Track")));
  });
  return info;
}

void TrackedPlaylist::LookUpLibrary(std::int32_t id, const CoverOf& cover_of) {
  const std::string trap = player_.Name() + " GetLibraryInfo";
  std::string album;
  services_.log.Trap(trap, [&] {
    if (!database) throw std::runtime_error("no connection to the library database");
    const auto entry = library::FindSoundFileEntry(*database, RowText("Filename"));
    if (!entry) return;
    rows.Set("CDJID", db::Value(entry->cdjid));
    rows.Set("TrackNum", db::Value(entry->track));
    album = entry->album_title;
    rows.Set("Album", db::Value(album));
    rows.Set("Cover", db::Value(cover_of(entry->image_file)));
  });
  services_.log.Trap(trap, [&] {
    if (FilterOnRow(id)) rows.Set("Populated", db::Value(true));
  });
  services_.log.Trap(trap, [&] { listing = ListingWithAlbum(listing, id, album); });
}

std::string TrackedPlaylist::PlaylistRecord(const std::string& playlist_name, std::int32_t position) {
  return PlaylistRecordOf(playlist_name, PlaylistInfo(position + 1), PlaylistInfo(position - 1), highest_id, listing);
}

std::string TrackedPlaylist::CurrentRecord(const std::string& playlist_name) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(paused_since_.value_or(now()) - track_start_);
  return Join(std::vector<std::string>{playlist_name, cdjid_, track_number_, "", artist_, album_, track_, length_text_,
                                       std::to_string(elapsed.count()), cover_},
              std::string_view(&kNul, 1));
}

}  // namespace kvo
