/*
 * Holds the albums of Player 1001 and their tracks in memory and finds them by folded title and
 * artist, by sound file path or by track ID. Load reads the albums before the tracks and hands
 * each row to AddAlbum or AddTrack. The rows sit in vectors, and the look-up tables hold positions
 * in them, so rows are appended and never moved about. A row carries both the value the run works
 * with, 0 while marked, and the value stored in the database.
 */
#include "maintenance/own_library_index.h"

#include <algorithm>

#include "maintenance/folded_key.h"
#include "maintenance/reconcile_marks.h"
#include "platform/db/database.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {
namespace {

constexpr std::size_t kNoTrack = static_cast<std::size_t>(-1);

// The folded text after the last "/" (the whole text when there is none).
std::string FileNameKey(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return FoldedKey({slash == std::string_view::npos ? path : path.substr(slash + 1)});
}

}  // namespace

OwnLibraryIndex OwnLibraryIndex::Load(db::Database& db, const ReconcileMarks& marks) {
  OwnLibraryIndex index;
  db::Statement albums = db.Prepare("SELECT ID, CDJID, Title, Artist, Tracks FROM Albums WHERE Player = 1001 ORDER BY ID");
  while (albums.Step()) {
    const std::int64_t id = albums.GetInt(0);
    // A NULL count is recorded as kNullStored, so the stored value stays apart from the working
    // one, which a mark turns into 0.
    const std::int64_t stored = albums.IsNull(4) ? kNullStored : albums.GetInt(4);
    index.AddAlbum(albums.GetText(2), albums.GetText(3),
                   OwnAlbum{id, albums.GetText(1), marks.AlbumMarked(id) ? 0 : albums.GetInt(4), stored});
  }
  // The ID order lets AddTrack append to its sorted ID list, and decides which of several matching
  // tracks is found first.
  db::Statement tracks = db.Prepare(
      "SELECT ID, CDJID, Title, Artist, SoundFile, Track FROM Tracks WHERE SoundFile IS NOT NULL AND CDJID IN "
      "(SELECT CDJID FROM Albums WHERE Player = 1001) ORDER BY ID");
  while (tracks.Step()) {
    const std::int64_t id = tracks.GetInt(0);
    const std::int64_t stored = tracks.IsNull(5) ? kNullStored : tracks.GetInt(5);
    index.AddTrack(OwnTrack{id, tracks.GetText(1), tracks.GetText(2), tracks.GetText(3), tracks.GetText(4),
                            marks.TrackMarked(id) ? 0 : tracks.GetInt(5), stored});
  }
  return index;
}

std::string OwnLibraryIndex::AlbumKey(std::string_view title, std::string_view artist) {
  return FoldedKey({title, artist});
}

OwnAlbum* OwnLibraryIndex::FindAlbum(std::string_view title, std::string_view artist) {
  const auto found = album_by_key_.find(AlbumKey(title, artist));
  return found == album_by_key_.end() ? nullptr : &albums_[found->second];
}

void OwnLibraryIndex::AddAlbum(std::string_view title, std::string_view artist, OwnAlbum album) {
  own_cdjids_.insert(FoldedKey({album.cdjid}));
  // emplace leaves an existing key alone: of two albums with the same folded title and artist, the
  // one added first (from Load, the lower ID) is found. The other is still stored and its CDJID
  // still counts as own.
  album_by_key_.emplace(AlbumKey(title, artist), albums_.size());
  albums_.push_back(std::move(album));
}

bool OwnLibraryIndex::IsOwnCDJID(std::string_view cdjid) const { return own_cdjids_.contains(FoldedKey({cdjid})); }

OwnTrack* OwnLibraryIndex::FindTrackBySoundFile(std::string_view path) {
  const auto found = tracks_by_file_name_.find(FileNameKey(path));
  if (found == tracks_by_file_name_.end()) return nullptr;
  const std::string folded_path = FoldedKey({path});
  // Only tracks sharing the folded file name are compared, in the order they were added. The
  // stored sound file has to end with the whole given path, so it may have further folders in
  // front.
  for (std::size_t i = found->second.first; i != kNoTrack; i = next_same_name_[i]) {
    OwnTrack& track = tracks_[i];
    if (!IsOwnCDJID(track.cdjid)) continue;
    if (FoldedEndsWith(track.sound_file, folded_path)) return &track;
  }
  return nullptr;
}

void OwnLibraryIndex::AddTrack(OwnTrack track) {
  const std::size_t index = tracks_.size();
  next_same_name_.push_back(kNoTrack);
  // The map holds the first and last position of each file name's chain, and next_same_name_ links
  // those between. With tracks 0, 3 and 7 of one name, the map holds (0, 7), 0 leads to 3, 3 to 7,
  // and 7 to kNoTrack.
  auto [chain, added] = tracks_by_file_name_.try_emplace(FileNameKey(track.sound_file), index, index);
  if (!added) {
    next_same_name_[chain->second.second] = index;
    chain->second.second = index;
  }
  const std::pair<std::int64_t, std::size_t> id{track.id, index};
  if (track_ids_.empty() || track_ids_.back().first < track.id) {
    track_ids_.push_back(id);  // new rows come in ID order
  } else {
    track_ids_.insert(std::lower_bound(track_ids_.begin(), track_ids_.end(), id), id);
  }
  tracks_.push_back(std::move(track));
}

void OwnLibraryIndex::SetTrackNumber(std::int64_t id, std::int64_t track) {
  // Both values change together, so the row no longer differs from its stored number. Nothing is
  // written to the database here, and an unknown ID is ignored.
  if (OwnTrack* found = FindTrack(id)) found->track = found->stored_track = track;
}

OwnTrack* OwnLibraryIndex::FindTrack(std::int64_t id) {
  // Position 0 is the smallest possible, so the search lands on the first entry with this ID, if
  // there is one.
  const auto found = std::lower_bound(track_ids_.begin(), track_ids_.end(), std::make_pair(id, std::size_t{0}));
  return found == track_ids_.end() || found->first != id ? nullptr : &tracks_[found->second];
}

}  // namespace kvo::maintenance
