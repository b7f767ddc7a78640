/*
 * Finds the Tracks row that belongs to a music file or to an artist, album and title, reads its
 * length and number, and writes tag values back to it. The constructor loads the joined tables
 * into title-sorted lists per album, and lookups run on those lists, not on the database. A caller
 * first reports the files it meets with FileMet, then calls EveryFileMet, which changes which
 * tracks names may still find. After that RowOfFile turns a file into a FileRow, by recorded
 * identity or by names, and Find resolves it to a row. Write changes the database and the list
 * together, so later lookups see the new values.
 */
#include "maintenance/tags/track_tag_queries.h"

#include <algorithm>

#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "maintenance/names/cdjid_key.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/names/name_cleaners.h"
#include "maintenance/phase_state/reconcile_marks.h"
#include "maintenance/read_ahead/library_rows.h"
#include "maintenance/reconcile/own_library_index.h"
#include "maintenance/reconcile/track_rows.h"
#include "maintenance/window/logger.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

// The NUL keeps the two names apart, so "ab" with "c" differs from "a" with "bc", and MayBeSongOf
// cuts the artist out again at that NUL. The spelling is kept as written, unlike the folded key of
// the album lists, so Find can prefer the exact album.
std::string TrackTagQueries::AlbumName(std::string_view artist, std::string_view album) {
  std::string name(artist);
  name += '\0';
  name += album;
  return name;
}

// Hashes the albums by CDJID first, then passes once over the tracks and puts a copy of each
// track's row into the list of each album sharing its CDJID. Rows without a CDJID join nothing, as
// in SQL, and a null name or title counts as empty text.
TrackTagQueries::TracksByAlbum TrackTagQueries::Read(LibraryRows& library, db::Database& db,
                                                     std::unordered_set<std::string>& album_names) {
  TracksByAlbum read;
  // Every track with every album of its CDJID, as an inner join of the two
  // tables gives them; the join is made here, from the tables as they lie.
  struct AlbumOfCdjid {
    AlbumTracks* tracks;
    const std::string* name;
  };
  CdjidLookup<std::vector<AlbumOfCdjid>> readby_cdjid;
  const std::string none;
  for (const AlbumRow& album : library.Albums(db)) {
    if (!album.cdjid) continue;
    const std::string& artist = album.artist ? *album.artist : none;
    const std::string& title = album.title ? *album.title : none;
    // This address and the one of the name below are held while more entries are added, and the
    // rows keep the name's address afterwards. Both containers must therefore leave their elements
    // in place as they grow.
    AlbumTracks* tracks = &read[FoldedKey({artist, title})];
    const std::string* name = &*album_names.insert(AlbumName(artist, title)).first;
    std::vector<AlbumOfCdjid>& same_cdjid = readby_cdjid.Add(*album.cdjid, album.cdjid_blob);
    // Two album rows with one CDJID whose names fold to the same key share one list. Without this
    // check each of their tracks would be in that list twice.
    if (std::none_of(same_cdjid.begin(), same_cdjid.end(), [&](const AlbumOfCdjid& a) { return a.tracks == tracks; })) {
      same_cdjid.push_back({tracks, name});
    }
  }
  for (const TrackRow& track : library.Tracks(db)) {
    if (!track.cdjid) continue;
    const std::vector<AlbumOfCdjid>* found = readby_cdjid.Find(*track.cdjid, track.cdjid_blob);
    if (found == nullptr) continue;
    const std::string& title = track.title ? *track.title : none;
    Row row{track.id, std::nullopt, std::nullopt, std::nullopt, {}, title, nullptr};
    if (!track.track.null) row.track = track.track.value;
    if (!track.minutes.null) row.minutes = track.minutes.value;
    if (!track.seconds.null) row.seconds = track.seconds.value;
    AppendFolded(row.folded_title, title);
    for (const AlbumOfCdjid& album : *found) {
      row.album = album.name;
      album.tracks->push_back(row);
    }
  }
  // The lookups by title use a binary search, so each list has to be in TitleOrder before the
  // first of them.
  for (auto& [name, album] : read) std::sort(album.begin(), album.end(), TitleOrder);
  return read;
}

// Read fills album_names_ while albums_ is being initialised, so album_names_ must be constructed
// before it. In the prepared update a null parameter leaves its column as it is, which lets one
// statement serve any mix of changed values.
TrackTagQueries::TrackTagQueries(Logger& log, LibraryRows& library, db::Database& db, BatchedTransaction& batch,
                                 ReconcileMarks* marks)
    : log_(log),
      batch_(batch),
      marks_(marks),
      update_(db.Prepare("UPDATE Tracks SET SoundFile = coalesce(?, SoundFile), Title = coalesce(?, Title), "
                         "Track = coalesce(?, Track), Minutes = coalesce(?, Minutes), Seconds = coalesce(?, Seconds) "
                         "WHERE ID = ?")),
      albums_(Read(library, db, album_names_)),
      files_(std::in_place, db) {
  ReadRecords(library, db);
}

void TrackTagQueries::ReadRecords(LibraryRows& library, db::Database& db) {
  // A track can lie in the lists of several albums; try_emplace keeps the first one met, and that
  // is the list FindById and MayBeSongOf search.
  for (auto& [name, tracks] : albums_) {
    for (const Row& row : tracks) album_of_id_.try_emplace(row.id, &tracks);
  }
  const std::vector<TrackFileRow>& records = library.TrackFiles(db);
  if (records.empty()) return;
  // Both in ID order: each record meets its track's sound file in one pass.
  const std::vector<TrackRow>& tracks = library.Tracks(db);
  // This position only moves forward. With tracks 3, 5 and 9, a record of 4 stops it at 5 and gets
  // an empty sound file, and a record of 5 then matches there. Records or tracks out of ID order
  // would miss their partners.
  auto track = tracks.begin();
  for (const TrackFileRow& record : records) {
    if (!album_of_id_.contains(record.id)) continue;
    while (track != tracks.end() && track->id < record.id) ++track;
    const std::string sound_file = track != tracks.end() && track->id == record.id ? track->sound_file.value_or("") : "";
    recorded_[{record.file.device, record.file.inode}].push_back({record.id, record.file, sound_file});
    recorded_ids_.insert(record.id);
    // A recording of 0 means it is not known. Such records are left out here, so 0 is not a key of
    // the pairs EveryFileMet makes.
    if (record.file.recording != 0) {
      recording_of_id_.emplace_back(record.id, record.file.recording);  // in ID order
      has_recordings_ = true;
    }
  }
  if (!has_recordings_) return;
  // The paths of the tracks whose recordings are not known: each may be a
  // copy of a recording that another track holds, which no recording decides.
  auto recorded = recording_of_id_.begin();
  for (const TrackRow& row : tracks) {
    while (recorded != recording_of_id_.end() && recorded->first < row.id) ++recorded;
    if (recorded != recording_of_id_.end() && recorded->first == row.id) continue;
    if (row.sound_file && album_of_id_.contains(row.id)) {
      unrecorded_paths_.emplace(WithoutComputerName(*row.sound_file));
    }
  }
}

// Tries the records under the file's device and inode first, then those whose sound file has this
// path. In both cases RecordingKnown decides whether the stored recording still holds for the
// file; 0 means that no record settles it.
std::uint64_t TrackTagQueries::KnownRecording(const TrackFile& file, std::string_view path) const {
  if (!has_recordings_) return 0;
  if (const auto recorded = recorded_.find({file.device, file.inode}); recorded != recorded_.end()) {
    for (const Recorded& track : recorded->second) {
      if (RecordingKnown(file, path, track.file, WithoutComputerName(track.sound_file))) return track.file.recording;
    }
  }
  if (const std::vector<const Recorded*>* at_path = RecordedAtPath(path)) {
    for (const Recorded* track : *at_path) {
      if (RecordingKnown(file, path, track->file, WithoutComputerName(track->sound_file))) return track->file.recording;
    }
  }
  return 0;
}

// Rules a track out only on evidence: an unknown recording on either side, or equal recordings,
// give true. Only two known, different recordings are passed on to MayBeSong with the track's
// title and artist.
bool TrackTagQueries::MayBeSongOf(std::uint64_t recording, std::string_view trailer, std::int64_t id) const {
  if (recording == 0) return true;
  // The list is sorted by ID and holds no recording 0, so the pair (id, 0) sorts just before the
  // entry of that ID. With (3, 70) and (5, 90), a search for 5 lands on (5, 90), and a search for
  // 4 lands there too, hence the ID check on the next line.
  const auto recorded = std::lower_bound(recording_of_id_.begin(), recording_of_id_.end(), std::make_pair(id, std::uint64_t{0}));
  if (recorded == recording_of_id_.end() || recorded->first != id || recorded->second == recording) return true;
  const auto album = album_of_id_.find(id);
  if (album == album_of_id_.end()) return true;
  const auto row = std::find_if(album->second->begin(), album->second->end(), [&](const Row& r) { return r.id == id; });
  if (row == album->second->end()) return true;
  const std::string_view names = *row->album;  // artist NUL album
  return MayBeSong(recording, trailer, recorded->second, row->title, names.substr(0, names.find('\0')));
}

// The index by path is built on the first call and holds pointers into the lists of recorded_.
// Adding to those lists later could move the records and leave the pointers dangling; RecordFile
// leaves them alone.
const std::vector<const TrackTagQueries::Recorded*>* TrackTagQueries::RecordedAtPath(std::string_view path) const {
  if (!recorded_at_path_) {
    // Made once every record is in place: the records stay where they are.
    recorded_at_path_.emplace();
    for (const auto& [key, tracks] : recorded_) {
      for (const Recorded& track : tracks) (*recorded_at_path_)[WithoutComputerName(track.sound_file)].push_back(&track);
    }
  }
  const auto found = recorded_at_path_->find(path);
  return found == recorded_at_path_->end() ? nullptr : &found->second;
}

// The one test of which recorded tracks a file may claim, shared by FileMet and RowOfFile so that
// both judge alike. paired_ids_ is empty until EveryFileMet, so the pairing rule has no effect on
// the first pass.
template <class Each>
void TrackTagQueries::ForEachRecordFitting(const TrackFile& file, std::string_view path, std::string_view trailer,
                                           Each&& each) const {
  const auto recorded = recorded_.find({file.device, file.inode});
  if (recorded == recorded_.end()) return;
  for (const Recorded& track : recorded->second) {
    if (!IsRecordedFile(file, track.file) || !MayBeSongOf(file.recording, trailer, track.id)) continue;
    // A track its recording gave another file is that file's.
    if (paired_ids_.contains(track.id) && file.recording != track.file.recording) continue;
    // A time of birth is more than a number: no path outweighs it.
    const std::vector<const Recorded*>* at_path =
        file.born_ns != 0 && track.file.born_ns != 0 ? nullptr : RecordedAtPath(path);
    // The record gives way only to a different track recorded at this very path. With a birth time
    // known on both sides at_path is null, and the record stands.
    const bool gives_way = at_path != nullptr && std::any_of(at_path->begin(), at_path->end(), [&](const Recorded* of_path) {
                             return of_path->id != track.id && GivesWayToPath(file, track.file, of_path->file);
                           });
    if (!gives_way) each(track);
  }
}

void TrackTagQueries::FileMet(const TrackFile& file, std::string_view path, std::string_view trailer) {
  ForEachRecordFitting(file, path, trailer, [&](const Recorded& track) { met_ids_.insert(track.id); });
  // Files of unknown recording are not counted, or they would all look like copies of one
  // recording.
  if (file.recording != 0) ++files_of_recording_[file.recording];
}

// To be called once FileMet has seen all the files, since the counts of files per recording are
// final only then. From here on a recorded track whose file was not met can be found by names
// again. The remembered row is dropped because it was chosen under the earlier rule.
void TrackTagQueries::EveryFileMet() {
  every_file_met_ = true;
  found_row_ = nullptr;
  // A recording of one track and one file: that file's track, found by no other file's names.
  std::unordered_map<std::uint64_t, std::size_t> tracks_of_recording;
  for (const auto& [id, recording] : recording_of_id_) ++tracks_of_recording[recording];
  for (const auto& [id, recording] : recording_of_id_) {
    const auto files = files_of_recording_.find(recording);
    // With recording 70 on tracks 3 and 5, neither is paired, as the recording cannot tell them
    // apart. With recording 90 on track 8 alone and one file met, that file gets track 8 whatever
    // its names are.
    if (tracks_of_recording[recording] != 1 || files == files_of_recording_.end() || files->second != 1) continue;
    track_of_recording_.emplace(recording, id);
    paired_ids_.insert(id);
    met_ids_.insert(id);
  }
}

// Until all files are met, a record alone reserves its track; afterwards only a met file, a
// pairing or RecordFile does.
bool TrackTagQueries::Unclaimed(std::int64_t id) const {
  return every_file_met_ ? !met_ids_.contains(id) : !recorded_ids_.contains(id);
}

// Looks at all the titles equal when folded, not only the best match, and one recorded track among
// them is enough.
bool TrackTagQueries::NamesARecordedTrack(std::string_view artist, std::string_view album, std::string_view title) {
  AlbumTracks* tracks = FindAlbum(artist, album);
  if (tracks == nullptr) return false;
  folded_title_.clear();
  AppendFolded(folded_title_, title);
  auto row = std::lower_bound(tracks->begin(), tracks->end(), folded_title_,
                              [](const Row& r, const std::string& t) { return r.folded_title < t; });
  for (; row != tracks->end() && row->folded_title == folded_title_; ++row) {
    if (recorded_ids_.contains(row->id)) return true;
  }
  return false;
}

// Puts the ID in both sets, so Unclaimed refuses the track before and after EveryFileMet. The
// records read at construction are not extended, so RowOfFile goes on answering from those.
void TrackTagQueries::RecordFile(std::int64_t id, const TrackFile& file) {
  batch_.Write();
  files_->Write(id, file);
  // The track is this file's now: no other file's names find it.
  found_row_ = nullptr;
  met_ids_.insert(id);
  recorded_ids_.insert(id);
}

// Gives one of three answers: a track ID, a search by names when no record fits, or ID 0 when
// several records fit and the path does not single one out. Find returns no row for ID 0, so an
// ambiguous file does not fall back to its names.
TrackTagQueries::FileRow TrackTagQueries::RowOfFile(const TrackFile& file, std::string_view path,
                                                    std::string_view trailer) const {
  // A pairing is passed over when a track of unknown recording is stored at this path, because
  // that track may be the file's own. The records then decide below.
  if (const auto song = track_of_recording_.find(file.recording);
      song != track_of_recording_.end() && !unrecorded_paths_.contains(std::string(path))) {
    return {false, false, song->second};
  }
  std::vector<const Recorded*> tracks;
  ForEachRecordFitting(file, path, trailer, [&](const Recorded& track) { tracks.push_back(&track); });
  if (tracks.empty()) return {true, false, 0, file.recording, std::string(trailer)};
  if (tracks.size() > 1) {
    // One file by several names (hard links): the track of this name.
    std::erase_if(tracks, [&](const Recorded* track) { return WithoutComputerName(track->sound_file) != path; });
  }
  // If tracks 4 and 7 share the file and only the sound file of 7 has this path, 7 is returned. If
  // neither or both have it, the result is 0.
  return {false, false, tracks.size() == 1 ? tracks.front()->id : 0};
}

TrackTagQueries::Found TrackTagQueries::FindById(std::int64_t id) {
  const auto album = album_of_id_.find(id);
  if (album == album_of_id_.end()) return {};
  AlbumTracks& tracks = *album->second;
  const auto row = std::find_if(tracks.begin(), tracks.end(), [&](const Row& r) { return r.id == id; });
  return row == tracks.end() ? Found{} : Found{&tracks, &*row};
}

// The ID breaks ties, so equal titles lie in a fixed order, lowest ID first.
bool TrackTagQueries::TitleOrder(const Row& a, const Row& b) {
  return a.folded_title != b.folded_title ? a.folded_title < b.folded_title : a.id < b.id;
}

// Remembers the last album asked for, also when it was not found, since calls for one album tend
// to repeat. A change of album drops the remembered row, which points into the former album's
// list.
TrackTagQueries::AlbumTracks* TrackTagQueries::FindAlbum(std::string_view artist, std::string_view album) {
  if (!found_ || found_->artist != artist || found_->album != album) {
    const auto tracks = albums_.find(FoldedKey({artist, album}));
    found_.emplace(FoundAlbum{std::string(artist), std::string(album), tracks == albums_.end() ? nullptr : &tracks->second});
    found_row_ = nullptr;
  }
  return found_->tracks;
}

// A file already tied to a track goes straight to its ID, and the names are ignored. Otherwise the
// folded title gives a run of candidates in the album's list and the best score wins; no candidate
// gives an empty Found.
TrackTagQueries::Found TrackTagQueries::Find(std::string_view artist, std::string_view album,
                                             std::string_view title, const FileRow& file) {
  if (!file.by_names) return file.id == 0 ? Found{} : FindById(file.id);
  AlbumTracks* tracks = FindAlbum(artist, album);
  if (tracks == nullptr) return {};
  if (found_row_ != nullptr && found_title_ == title && found_recorded_too_ == file.recorded_too &&
      found_recording_ == file.recording) {
    return {tracks, found_row_};
  }
  folded_title_.clear();
  AppendFolded(folded_title_, title);
  auto row = std::lower_bound(tracks->begin(), tracks->end(), folded_title_,
                              [](const Row& r, const std::string& t) { return r.folded_title < t; });
  // Of the titles equal without letter case: the album as written, then the
  // title as written; a track recorded for a file is that file's alone.
  const std::string album_name = AlbumName(artist, album);
  // For album "Live" and title "One", a row of "Live" titled "ONE" scores 2 and beats a row of
  // "LIVE" titled "One" with 1. A score of -1 bars the row altogether.
  const auto score = [&](const Row& r) {
    if (!file.recorded_too && !Unclaimed(r.id)) return -1;
    if (!MayBeSongOf(file.recording, file.trailer, r.id)) return -1;
    return (*r.album == album_name ? 2 : 0) + (r.title == title ? 1 : 0);
  };
  auto best = tracks->end();
  for (; row != tracks->end() && row->folded_title == folded_title_; ++row) {
    // Only a higher score replaces the best, so among equals the lowest ID stays.
    if (score(*row) >= 0 && (best == tracks->end() || score(*row) > score(*best))) best = row;
  }
  if (best == tracks->end()) return {};
  found_title_ = title;
  found_recorded_too_ = file.recorded_too;
  found_recording_ = file.recording;
  // This points into the sorted list, so whatever reorders the list or changes who owns a track
  // must clear it, as Write, RecordFile and EveryFileMet do.
  found_row_ = &*best;
  return {tracks, found_row_};
}

std::string TrackTagQueries::GetID3TrackInfo(std::string_view artist, std::string_view album, std::string_view title) {
  const TrackInfo info = ID3TrackInfo(artist, album, title);
  return info.length + "|" + info.track;
}

TrackTagQueries::TrackInfo TrackTagQueries::ID3TrackInfo(std::string_view artist, std::string_view album,
                                                         std::string_view title, const FileRow& file) {
  const Found found = Find(artist, album, title, file);
  if (found.row == nullptr) return {};
  const Row& row = *found.row;
  const std::int64_t minutes = row.minutes.value_or(0);
  const std::int64_t seconds = row.seconds.value_or(0);
  TrackInfo info;
  // A row of 3 minutes and 35 seconds gives "215". Null or zero in both leaves the text empty
  // rather than "0".
  if (minutes > 0 || seconds > 0) info.length = std::to_string(minutes * 60 + seconds);
  std::optional<std::int64_t> track = row.track;
  // A track marked in marks_ reads as number 0 whatever its row holds, until Write sets a number
  // and tells marks_ so.
  if (marks_ != nullptr && marks_->TrackMarked(row.id)) track = 0;
  if (track) info.track = std::to_string(*track);
  return info;
}

// Needs a found row. Null or absent arguments leave their columns alone, and a length of 215 is
// stored as 3 minutes and 35 seconds.
void TrackTagQueries::Write(const Found& found, const db::Value& sound_file, const db::Value& title,
                            std::optional<std::int64_t> track, std::optional<int> length) {
  Row& row = *found.row;
  std::optional<std::int64_t> new_track = row.track;
  std::optional<std::int64_t> new_minutes = row.minutes;
  std::optional<std::int64_t> new_seconds = row.seconds;
  db::Value minutes;
  db::Value seconds;
  db::Value number;
  if (track) {
    new_track = *track;
    number = *track;
  }
  if (length) {
    new_minutes = *length / 60;
    new_seconds = *length % 60;
    minutes = *new_minutes;
    seconds = *new_seconds;
  }
  // Equal numbers cause no update, whereas a given title or sound file is written without being
  // compared.
  const bool changes = !sound_file.IsNull() || !title.IsNull() || new_track != row.track ||
                       new_minutes != row.minutes || new_seconds != row.seconds;
  if (changes) {
    batch_.Write();
    update_.Reset();
    update_.BindAll(sound_file, title, number, minutes, seconds, row.id);
    update_.Execute();
  }
  // Told even when the number equals the stored one and no update ran, since the mark would
  // otherwise still make the track read as 0.
  if (track && marks_ != nullptr) marks_->TrackSet(row.id);
  row.track = new_track;
  row.minutes = new_minutes;
  row.seconds = new_seconds;
  if (title.IsNull()) return;
  // A new title: the row moves to its place among the album's tracks.
  found_row_ = nullptr;
  row.title = title.Text();
  row.folded_title.clear();
  AppendFolded(row.folded_title, title.Text());
  AlbumTracks& tracks = *found.tracks;
  // Only this row is out of order, so swapping it with its neighbours restores the order that the
  // binary search needs. At most one of the two loops moves it.
  auto at = tracks.begin() + (found.row - tracks.data());
  for (; at != tracks.begin() && TitleOrder(*at, *(at - 1)); --at) std::iter_swap(at, at - 1);
  for (; at + 1 != tracks.end() && TitleOrder(*(at + 1), *at); ++at) std::iter_swap(at, at + 1);
}

// Returns the ID of the row found, also when its values already agreed, and 0 when there is none.
// The parts are used by position: 1 is the title, 5 the comment and 7 the track number.
std::int64_t TrackTagQueries::UpdateForID3Info(std::string_view library_path, std::string_view artist,
                                               std::string_view album, std::string_view title, bool title_differs,
                                               const std::vector<std::string>& parts, const FileRow& file) {
  ErrorTrap trap(log_, "Update for ID3 Info Error:");
  const Found found = Find(artist, album, title, file);
  if (found.row == nullptr) return 0;
  // Taken before Write, which may move the row within its list; found.row could then point at
  // another track.
  const std::int64_t id = found.row->id;
  const auto part = [&parts](std::size_t i) { return NoNamingNasties(parts[i]); };
  db::Value sound_file;
  db::Value new_title;
  if (title_differs && parts.size() > 1) {
    const std::string title_part = part(1);
    // The path and the title are set together from the same cleaned text, so a title "Sky" by
    // "Ann" on "Blue" gives a path ending in "/Ann/Blue/Ann - Sky.mp3".
    sound_file = std::string(library_path) + "/" + std::string(artist) + "/" + std::string(album) + "/" +
                 std::string(artist) + " - " + title_part + ".mp3";
    new_title = title_part;
  }
  std::optional<std::int64_t> track;
  trap.Line(50, [&] {
    if (parts.size() > 7) {
      // A missing or non-numeric part leaves the number unset, and the column keeps its value.
      if (const std::string number = part(7); IsNumeric(number)) track = ToInteger(Variant(number));
    }
  });
  std::optional<int> length;
  if (parts.size() > 5) {
    // A negative result means no length was found in the comment; 0 counts as a length and is
    // written.
    if (const int seconds = LengthInComment(part(5)); seconds >= 0) length = seconds;
  }
  trap.Line(70, [&] { Write(found, sound_file, new_title, track, length); });
  return id;
}

// True means that a row was found, not that the database changed.
bool TrackTagQueries::SetTrack(std::string_view artist, std::string_view album, std::string_view title,
                               std::int16_t track) {
  const Found found = Find(artist, album, title);
  if (found.row == nullptr) return false;
  Write(found, {}, {}, track, std::nullopt);
  return true;
}

bool TrackTagQueries::SetLength(std::string_view artist, std::string_view album, std::string_view title,
                                int seconds) {
  const Found found = Find(artist, album, title);
  if (found.row == nullptr) return false;
  Write(found, {}, {}, std::nullopt, seconds);
  return true;
}

// Takes the genre of the matching download row with the lowest ID, not the most frequent one; no
// matching row gives an empty text.
std::string GetID3Genre(Logger& log, db::Database& db, std::string_view artist, std::string_view album,
                        std::string_view song) {
  ErrorTrap trap(log, "Get ID3 Genre Error:");
  return trap.Value(
      10,
      [&] {
        const auto genre = db.ExecuteScalar(
            "SELECT Genre FROM Spinner WHERE Artist = ? AND Album = ? AND Song = ? ORDER BY ID LIMIT 1", artist,
            album, song);
        return genre ? genre->AsText() : std::string();
      },
      std::string());
}

}  // namespace kvo::maintenance
