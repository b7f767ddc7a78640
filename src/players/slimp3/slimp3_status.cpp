// The SliMP3 player: the poll and the status records.

#include <algorithm>
#include <filesystem>

#include "common/fast_string.h"
#include "common/text.h"
#include "common/vb.h"
#include "library/track_queries.h"
#include "platform/db/database.h"
#include "players/playlist_listing.h"
#include "players/slimp3/slimp3_form.h"
#include "players/slimp3/slimp3_player.h"
#include "players/status_records.h"

namespace kvo {
namespace {

// Publishes the received state and builds the status records. Each poll, GetPlayerInfo checks the
// heartbeat, copies reported_ into the polled fields, tells the listener, and on a new title calls
// TrackChanged, which fixes the current_ fields, cover and length. GetPlaylistStatus and
// GetCurrentStatus then read those fields, so they show the track as of the last poll that saw a
// change. GatewayHeartbeat and CheckHeartbeat share heartbeat_due_ and gateway_gone_ to decide
// when the player is shown gone.
constexpr const char* kNoCover = "notfnd.jpg";

std::string Joined(const std::vector<std::string>& fields) {
  return Join(fields, std::string_view(&kRecordSeparator, 1));
}

// Whole seconds as m:ss ("4:05"); a negative length gives "0:00".
std::string MinutesAndSeconds(long long seconds) {
  if (seconds < 0) seconds = 0;
  const long long rest = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// The second boundaries passed between two times.
long long SecondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
  using std::chrono::floor;
  using std::chrono::seconds;
  // Both times are cut to whole seconds first, so 10.9 to 11.1 counts as 1 although only 0.2
  // seconds passed.
  return (floor<seconds>(to) - floor<seconds>(from)).count();
}

// The part of a path after its last "/" or "\"; nullopt without one.
std::optional<std::string> LastPart(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return std::nullopt;
  // "covers/a.jpg" gives "a.jpg"; a path that ends in a separator gives an empty text, not
  // nullopt.
  return path.substr(separator + 1);
}

}  // namespace

Variant SliMP3::GetPlayerInfo() {
  std::int32_t stage = 0;
  // Asked every second: a failure that lasts is written once, then counted.
  int steps = 0;
  // The step number restarts with each poll, so the same step has the same key every time and its
  // repeats can be counted. `stage` only goes into the logged text.
  const auto trapped = [&](const std::function<void()>& step) {
    poll_failures_.Trap("poll " + std::to_string(++steps), Name() + " GetPlayerInfo " + std::to_string(stage), step);
  };

  // Runs first, so that a gateway found gone here is already shown as unloaded by the steps below.
  // If a number below fails to convert, its field keeps the value of the previous poll.
  trapped([&] { CheckHeartbeat(); });
  trapped([&] { track_count_ = ToLong(Variant(Val(reported_.tracks))); });
  trapped([&] { status_word_ = reported_.mode; });
  trapped([&] { playlist_position_ = ToLong(Variant(Val(reported_.index))); });

  trapped([&] {
    PolledStatus polled;
    polled.status = status_word_;
    polled.status_changed = status_word_ != last_status_;
    polled.status_only = true;
    listener_.PublishStatus(index(), polled);
  });
  stage = 5;

  // The title alone decides whether the track changed. A gateway found gone empties the title, so
  // a track that was showing also ends through TrackChanged.
  if (reported_.title != current_title_) {
    TrackChanged(stage);
  } else {
    trapped([&] { listener_.PublishTrackUnchanged(index()); });
  }
  // Stored only after publishing, since status_changed compares against the previous poll.
  last_status_ = status_word_;
  stage = 8;
  // A gateway whose playlist holds no track (one started anew) holds
  // nothing loaded.
  const bool empty = !reported_.tracks.empty() && Val(reported_.tracks) == 0;
  return Variant(BuildPlayerInfo({empty ? std::string(kStatusUnloaded) : status_word_, reported_.index, length_text_}));
}

void SliMP3::TrackChanged(std::int32_t& stage) {
  int steps = 0;
  const auto trapped = [&](const std::function<void()>& step) {
    poll_failures_.Trap("track change " + std::to_string(++steps), Name() + " GetPlayerInfo " + std::to_string(stage),
                        step);
  };
  // Makes the next quick QueryCurrentInfo count down to 0 and send all its queries, so the new
  // track's album and duration are asked for at once.
  query_countdown_ = 1;
  trapped([&] { listener_.PublishTrackChangeBegins(index()); });
  // The old track must be saved before the current_ fields are overwritten below.
  previous_artist_ = current_artist_;
  previous_title_ = current_title_;
  stage = 6;

  std::string cover = kNoCover;
  // LookUpCover reads reported_, not the current_ fields, which still hold the old track here. If
  // it throws, `cover` stays kNoCover.
  trapped([&] { cover = LookUpCover(); });
  stage = 7;

  current_title_ = reported_.title;
  current_artist_ = reported_.artist;
  current_index_ = reported_.index;
  current_album_ = reported_.album;
  // The time at which the poll noticed the track; the elapsed seconds in GetCurrentStatus count
  // from here.
  track_start_ = std::chrono::system_clock::now();
  cover_file_ = cover;
  trapped([&] {
    // A duration of "245" gives "4:05"; one that is not numeric gives "0:00".
    const long long seconds =
        IsNumeric(reported_.duration) ? static_cast<long long>(ToLong(Variant(reported_.duration))) : 0;
    length_text_ = MinutesAndSeconds(seconds);
  });
  trapped([&] {
    const std::string track_text = listener_.PublishCover(cover_file_, current_artist_, current_title_);
    // No track (a player gone with its gateway) shows no text.
    const bool none = current_artist_.empty() && current_title_.empty();
    listener_.PublishTrackText(index(), none ? std::string() : track_text);
  });
}

std::string SliMP3::GatewayAddress() const {
  const std::string program = ExecutableFile();
  // Program text "den:kitchen" gives "KCSoft.SliMP3.den". Without a ":" find returns npos and
  // substr keeps the whole text.
  return std::string(kGatewayPrefix) + program.substr(0, program.find(':'));
}

void SliMP3::GatewayHeartbeat(std::chrono::seconds interval) {
  // An interval of 60 seconds allows 120; zero or a negative one counts as 1 second and allows 2.
  // The steady clock keeps changes of the system time out of this.
  heartbeat_due_ = std::chrono::steady_clock::now() + 2 * std::max(interval, std::chrono::seconds(1));
  if (!gateway_gone_) return;
  gateway_gone_ = false;
  services_.log.WriteLog("kvoMusic", Name() + ": its gateway " + GatewayAddress() + " is back");
  // CheckHeartbeat emptied reported_, so the full set of queries is needed to fill it again.
  QueryCurrentInfo(false);
}

void SliMP3::CheckHeartbeat() {
  // A gateway that never sent a heartbeat is not counted as gone. The gateway_gone_ test keeps the
  // log line and the reset to one per outage.
  if (gateway_gone_ || !heartbeat_due_ || std::chrono::steady_clock::now() < *heartbeat_due_) return;
  gateway_gone_ = true;
  services_.log.WriteLog("kvoMusic", Name() + ": its gateway " + GatewayAddress() +
                                         " sends no heartbeat; the player is shown gone until it does");
  reported_ = Reported{};
  reported_.mode = std::string(kStatusUnloaded);
}

std::string SliMP3::LookUpCover() {
  // A failure leaves no album and no cover.
  album_cdjid_.clear();
  if (!library_connection_) throw std::runtime_error("no connection to the library database");
  std::optional<std::string> name;
  if (const auto entry = library::FindSoundFileEntry(*library_connection_, reported_.path)) {
    album_cdjid_ = entry->cdjid;
    name = LastPart(entry->image_file);
  } else {
    // Not in the library: a cover named after artist and album.
    name = reported_.artist + "-" + reported_.album + ".jpg";
  }
  // The library's image path had no separator. The album's album_cdjid_ stays set even though no
  // cover is shown.
  if (!name) return kNoCover;
  const std::string cover = services_.names.CleanUpCover(*name);
  const PlayerSettings& settings = services_.settings;
  std::error_code error;
  // Backslashes in the cover path become "/": "\covers\" and "a.jpg" are looked for under
  // "/html/covers/a.jpg" in gAppPath. Only the file name is returned.
  const std::filesystem::path file = settings.gAppPath + "/html" + ReplaceAll(settings.coverPath + cover, "\\", "/");
  return std::filesystem::is_regular_file(file, error) ? cover : kNoCover;
}

PlaylistStatus SliMP3::GetPlaylistStatus() {
  if (Handle() == 0 || playlist_position_ == -1) return PlaylistStatus(std::string(10, kRecordSeparator));
  PlaylistStatus record(std::string{});
  Trapped(Name() + " GetPlaylistStatus", [&] {
    // The listing is shared between calls until the cache changes. If building it throws, the flag
    // stays set and the next call tries again.
    if (playlist_changed_) {
      playlist_listing_ = BuildPlaylistListing();
      playlist_changed_ = false;
    }
    const bool same_track = current_title_ == previous_title_;
    const std::string previous_artist = same_track ? std::string() : previous_artist_;
    const std::string previous_title = same_track ? std::string() : previous_title_;
    std::string next_artist;
    std::string next_title;
    if (!services_.settings.gAutoShuffle) {
      // The cache is keyed by text, so the next number is turned back into text: index "5" looks
      // up "6". A row not cached yet leaves the next track empty.
      const auto next = cache_.find(NumberText(Val(reported_.index) + 1));
      if (next != cache_.end()) {
        next_artist = next->second.artist;
        next_title = next->second.track;
      }
    }
    const std::string count = std::to_string(track_count_);
    record = PlaylistStatus(Joined({"", "", "", playlist_name_, "", next_artist, previous_artist, "", "", next_title,
                                    previous_title, count, count}),
                            playlist_listing_);
  });
  return record;
}

std::shared_ptr<const FieldText> SliMP3::BuildPlaylistListing() {
  FastString listing;
  for (const auto& [tracknum, row] : cache_) {
    // The empty first field starts each row with a separator, which keeps it apart from the row
    // before. Rows follow the text order of the map, so "10" comes before "2".
    listing.Add(Joined({"", "0", tracknum, services_.names.NoNasties(row.artist), services_.names.NoNasties(row.album),
                        services_.names.NoNasties(row.track)}));
  }
  return ListingOf(listing.Value());
}

Variant SliMP3::GetCurrentStatus() {
  // Nine separators make ten empty fields, as many as the full record below has.
  if (Handle() == 0 || playlist_position_ == -1) return Variant(std::string(9, kRecordSeparator));
  std::string record;
  Trapped(Name() + " GetCurrentStatus", [&] {
    record = Joined({playlist_name_, album_cdjid_, current_index_, "", current_artist_, current_album_, current_title_,
                     length_text_, std::to_string(SecondsBetween(track_start_, std::chrono::system_clock::now())),
                     cover_file_});
  });
  return Variant(record);
}

}  // namespace kvo
