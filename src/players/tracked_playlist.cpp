#include "players/tracked_playlist.h"

#include <any>
#include <atomic>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/background_jobs.h"
#include "common/fast_string.h"
#include "common/memory_back.h"
#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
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

// Stops a read that runs, and waits for it.
TrackedPlaylist::~TrackedPlaylist() = default;

void TrackedPlaylist::OpenLibrary() {
  const std::string& file = services_.settings.gLibraryDatabase;
  std::error_code error;
  if (!file.empty() && std::filesystem::is_regular_file(file, error)) {
    database = std::make_unique<db::Database>(db::Database::Open(file, db::OpenMode::kReadOnly));
  }
}

void TrackedPlaylist::CreateRecordset() {
  StopReading();
  CreatePlaylistRecordset(rows, dictionary);
}

// What a background read made: the rows, dictionary and listing, and the
// lines the reader wrote, in their order, for the host thread to write.
struct TrackedPlaylist::ReadList {
  struct Line {
    bool error = false;  // a trapped failure: `text` the message, `why` its error
    std::string source;
    std::string text;
    std::string why;
  };
  db::RecordSet rows = NewPlaylistRecordSet();
  PlaylistDictionary dictionary;
  std::shared_ptr<const FieldText> listing = ListingOf({});
  std::vector<Line> lines;
  // What the kind read beside (TrackedPlaylist::AlsoRead).
  std::any also;
};

namespace {

using ReadPlaylist = TrackedPlaylist::ReadList;

// Reads the text as the reader does, its lines kept for the host thread.
// Any thread: the program's name cleaner is a function of its text alone.
ReadPlaylist ReadAway(const std::string& text, NameCleaning& names, bool debug_mode,
                      std::function<bool()> stopped) {
  ReadPlaylist read;
  M3uReaderHooks hooks;
  hooks.no_nasties = [&names](std::string_view name) { return names.NoNasties(name); };
  hooks.write_log = [&read](std::string_view source, std::string_view message) {
    read.lines.push_back({false, std::string(source), std::string(message), {}});
  };
  hooks.log_error = [&read](std::string_view message, const std::exception& error) {
    read.lines.push_back({true, {}, std::string(message), error.what()});
  };
  hooks.debug_mode = debug_mode;
  hooks.stopped = std::move(stopped);
  read.listing = ListingOf(ReadM3uPlaylist(text, read.rows, read.dictionary, hooks));
  read.rows.Sort({{"ID"}});
  return read;
}

// The lines the reader wrote, written to the program's log.
void WriteLines(PlayerLog& log, const ReadPlaylist& read) {
  for (const ReadPlaylist::Line& line : read.lines) {
    if (line.error) {
      log.LogError(line.text, std::runtime_error(line.why));
    } else {
      log.WriteLog(line.source, line.text);
    }
  }
}

// The slot's list taken whole, the slot left holding an empty one; the
// list's last holder is then the job it is handed to.
std::shared_ptr<ReadPlaylist> TakeList(db::RecordSet& rows, PlaylistDictionary& dictionary,
                                       std::shared_ptr<const FieldText>& listing) {
  auto list = std::make_shared<ReadPlaylist>();
  list->rows = std::exchange(rows, NewPlaylistRecordSet());
  list->dictionary = std::exchange(dictionary, {});
  list->listing = std::exchange(listing, ListingOf({}));
  return list;
}

}  // namespace

void TrackedPlaylist::Load(const std::filesystem::path& file, bool debug_mode) {
  std::shared_ptr<PlaylistFile> opened;
  try {
    opened = PlaylistFile::Open(file);
  } catch (const VbError& error) {
    // Nothing to read: the rows stay, the listing is empty.
    if (error.Number() != kErrFileNotFound) services_.log.LogError(" LoadM3uPlaylist 0", error);
    StopReading();
    previous_position_ = -1;
    listing = ListingOf({});
    return;
  }
  LoadFile(std::move(opened), debug_mode);
}

void TrackedPlaylist::LoadText(std::string_view text, bool debug_mode) {
  LoadText(std::make_shared<const std::string>(text), debug_mode);
}

void TrackedPlaylist::LoadText(std::shared_ptr<const std::string> text, bool debug_mode) {
  LoadFile(std::make_shared<PlaylistFile>(std::filesystem::path(), std::move(text)), debug_mode);
}

void TrackedPlaylist::LoadFile(std::shared_ptr<PlaylistFile> file, bool debug_mode, AlsoRead also, bool plays_on) {
  StopReading();
  if (file->Size() > kReadAtOnceBytes) {
    // Until it is read, the slot holds nothing of it; nor of the playlist
    // before, which the job lets go of (as long a list takes as long to
    // free), unless that plays on meanwhile: it is let go of as the new one
    // is taken over.
    std::shared_ptr<ReadPlaylist> before;
    if (!plays_on) {
      previous_position_ = -1;
      highest_id = 0;
      before = TakeList(rows, dictionary, listing);
    }
    pending_.emplace(PendingRead{std::move(file), debug_mode, std::move(also), std::move(before)});
    StartPending();
    return;
  }
  ReadPlaylist read = ReadAway(*file->Whole(), services_.names, debug_mode, {});
  if (also.read) read.also = also.read(*file->Whole(), [] { return false; });
  WriteLines(services_.log, read);
  LetGoOfLongList();
  Install(std::move(read.rows), std::move(read.dictionary), std::move(read.listing));
  if (also.take) also.take(std::move(read.also));
}

void TrackedPlaylist::StartPending() {
  if (!pending_) return;
  if (!reads_) reads_ = std::make_unique<BackgroundJobs>(kReadsAtOnce, 1);
  const std::string key = "playlist read " + std::to_string(++reads_started_);
  NameCleaning& names = services_.names;
  PendingRead& read = *pending_;
  // Once started, the job holds the only hold of the list before, or it
  // would be let go of here whenever the job is done with it first.
  const bool started = reads_->Start(
      key, [file = read.file, &names, debug_mode = read.debug_mode, before = read.before,
            read_also = read.also.read](const std::atomic<bool>& stop) mutable {
        const bool long_before = before != nullptr && before->rows.RecordCount() >= kLongList;
        before.reset();
        if (long_before) GiveFreedMemoryBack();
        const std::function<bool()> stopped = [&stop] { return stop.load(); };
        const std::shared_ptr<const std::string> text = file->Whole();
        BackgroundJobs::Outcome outcome;
        ReadPlaylist made = ReadAway(*text, names, debug_mode, stopped);
        if (read_also) made.also = read_also(*text, stopped);
        outcome.made = std::move(made);
        return outcome;
      });
  // As many reads run as may (stopped ones ending): the next look starts
  // it; the host thread reads no long list.
  if (!started) return;
  reading_ = key;
  also_take_ = std::move(read.also.take);
  pending_.reset();
}

void TrackedPlaylist::LetGoOfLongList() {
  if (listing->Text().size() <= kReadAtOnceBytes) return;
  const std::size_t entries = rows.RecordCount();
  LetGoOf(TakeList(rows, dictionary, listing), entries);
}

void TrackedPlaylist::LetGoOf(std::any list, std::size_t entries) {
  if (entries < kLongList) return;  // let go of here
  if (!reads_) reads_ = std::make_unique<BackgroundJobs>(kReadsAtOnce, 1);
  const std::string key = "playlist let go " + std::to_string(++reads_started_);
  // When no job can start, the list is let go of here after all. The job
  // holds the only hold of it.
  const bool started = reads_->Start(key, [list = std::make_shared<std::any>(std::move(list))](
                                              const std::atomic<bool>&) mutable {
    list.reset();
    GiveFreedMemoryBack();
    return BackgroundJobs::Outcome{};
  });
  if (started) reads_->Stop(key);  // no one waits for it
}

void TrackedPlaylist::StopReading() {
  also_take_ = nullptr;
  if (pending_ && pending_->before != nullptr) {
    const std::size_t entries = pending_->before->rows.RecordCount();
    LetGoOf(std::move(pending_->before), entries);
  }
  pending_.reset();
  if (reading_.empty()) return;
  reads_->Stop(reading_);
  reading_.clear();
}

void TrackedPlaylist::TakeOver() {
  StartPending();
  if (reading_.empty()) return;
  std::optional<BackgroundJobs::Outcome> outcome = reads_->Take(reading_);
  if (!outcome) return;  // it still reads
  reading_.clear();
  const std::function<void(std::any)> take = std::exchange(also_take_, nullptr);
  for (const BackgroundJobs::Failure& failure : outcome->failures) {
    services_.log.LogError(" LoadM3uPlaylist 0", std::runtime_error(failure.what + ": " + failure.why));
  }
  ReadPlaylist* const read = std::any_cast<ReadPlaylist>(&outcome->made);
  if (read != nullptr) {
    WriteLines(services_.log, *read);
    LetGoOfLongList();  // the list that played on meanwhile
    Install(std::move(read->rows), std::move(read->dictionary), std::move(read->listing));
  }
  if (take) take(read != nullptr ? std::move(read->also) : std::any());
}

void TrackedPlaylist::Install(db::RecordSet read_rows, PlaylistDictionary read_dictionary,
                              std::shared_ptr<const FieldText> read_listing) {
  rows = std::move(read_rows);
  dictionary = std::move(read_dictionary);
  listing = std::move(read_listing);
  previous_position_ = -1;
  highest_id = 0;
  if (rows.RecordCount() > 0) {
    rows.MoveLast();
    highest_id = static_cast<std::int32_t>(rows.Get("ID").AsInt());
  }
}

// The rows are in ID order: the row is found by halving.
bool TrackedPlaylist::FilterOnRow(std::int32_t id) {
  std::size_t low = 0;
  std::size_t high = rows.RecordCount();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    rows.MoveTo(middle);
    if (rows.Get("ID").AsInt() < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  rows.MoveTo(low);
  if (!rows.Eof() && rows.Get("ID").AsInt() == id) return true;
  rows.MoveTo(rows.RecordCount());
  return false;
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
  services_.log.Trap(trap, [&] { TakeOver(); });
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

void TrackedPlaylist::FollowReportedPlace(double seconds) {
  const std::chrono::duration<double> reported(seconds > 0 ? seconds : 0);
  const auto counted_to = paused_since_.value_or(now());
  const std::chrono::duration<double> counted = counted_to - track_start_;
  const std::chrono::duration<double> apart = counted > reported ? counted - reported : reported - counted;
  if (apart <= kReportedPlaceSlack) return;
  track_start_ = counted_to - std::chrono::duration_cast<std::chrono::system_clock::duration>(reported);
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
  // The library's album, when it knows the track; one it does not know keeps
  // the album its folder names, in its row and in the listing, which the
  // album picker's save names its tracks by.
  std::optional<std::string> album;
  services_.log.Trap(trap, [&] {
    if (!database) throw std::runtime_error("no connection to the library database");
    const auto entry = library::FindSoundFileEntry(*database, RowText("Filename"));
    if (!entry) return;
    rows.Set("CDJID", db::Value(entry->cdjid));
    rows.Set("TrackNum", db::Value(entry->track));
    album = entry->album_title;
    rows.Set("Album", db::Value(*album));
    rows.Set("Cover", db::Value(cover_of(entry->image_file)));
  });
  services_.log.Trap(trap, [&] {
    if (FilterOnRow(id)) rows.Set("Populated", db::Value(true));
  });
  if (album) services_.log.Trap(trap, [&] { listing = WithListingAlbum(listing, id, *album); });
}

PlaylistStatus TrackedPlaylist::PlaylistRecord(const std::string& playlist_name, std::int32_t position) {
  TakeOver();
  return PlaylistRecordOf(playlist_name, PlaylistInfo(position + 1), PlaylistInfo(position - 1), highest_id, listing);
}

std::string TrackedPlaylist::CurrentRecord(const std::string& playlist_name) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(paused_since_.value_or(now()) - track_start_);
  return Join(std::vector<std::string>{playlist_name, cdjid_, track_number_, "", artist_, album_, track_, length_text_,
                                       std::to_string(elapsed.count()), cover_},
              std::string_view(&kNul, 1));
}

}  // namespace kvo
