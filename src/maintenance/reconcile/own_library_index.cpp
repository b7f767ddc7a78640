#include "maintenance/reconcile/own_library_index.h"

#include <algorithm>

#include "common/text.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/phase_state/reconcile_marks.h"
#include "maintenance/read_ahead/library_tracks.h"
#include "platform/db/database.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {
namespace {

// A hash of the text folded as db::FoldCase folds it.
std::size_t FoldedHash(std::string_view text) {
  constexpr std::size_t kBasis = 14695981039346656037ull;
  constexpr std::size_t kPrime = 1099511628211ull;
  std::size_t hash = kBasis;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      hash = kBasis;
      for (const char folded : db::FoldCase(text)) hash = (hash ^ static_cast<unsigned char>(folded)) * kPrime;
      return hash;
    }
    hash = (hash ^ static_cast<unsigned char>(LowerAscii(c))) * kPrime;
  }
  return hash;
}

// The text after the last "/" (the whole text when there is none).
std::string_view FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

OwnLibraryIndex OwnLibraryIndex::Load(db::Database& db, const ReconcileMarks& marks, LibraryTracks& library) {
  OwnLibraryIndex index;
  // The tracks of the own albums are those whose CDJID one of them holds (the
  // albums of each track are found as the library's rows are joined).
  std::vector<bool> own_album;  // by index into library.Albums()
  db::Statement albums = db.Prepare(
      "SELECT ID, CDJID, Title, Artist, Tracks, typeof(CDJID) = 'blob', Player = 1001 FROM Albums ORDER BY ID");
  while (albums.Step()) {
    library.AddAlbum(ViewOrNull(albums, 1), albums.GetInt(5) != 0, TextOrNull(albums, 3), TextOrNull(albums, 2));
    own_album.push_back(albums.GetInt(6) != 0);
    if (!own_album.back()) continue;
    index.had_own_albums_ = true;
    const std::int64_t id = albums.GetInt(0);
    const std::int64_t stored = albums.IsNull(4) ? kNullStored : albums.GetInt(4);
    index.AddAlbum(albums.GetText(2), albums.GetText(3),
                   OwnAlbum{id, albums.GetText(1), marks.AlbumMarked(id) ? 0 : albums.GetInt(4), stored});
  }
  const std::int64_t rows = db.ExecuteScalar("SELECT count(*) FROM Tracks").value_or(db::Value(0)).AsInt();
  index.tracks_.reserve(static_cast<std::size_t>(rows));
  index.track_ids_.reserve(static_cast<std::size_t>(rows));
  index.first_of_name_.reserve(static_cast<std::size_t>(rows));
  index.tracks_by_file_name_.Reserve(static_cast<std::size_t>(rows));
  library.Reserve(static_cast<std::size_t>(rows));
  db::Statement tracks = db.Prepare(
      "SELECT ID, CDJID, Title, Artist, SoundFile, Track, typeof(CDJID) = 'blob', Minutes, Seconds, Track = 0 "
      "FROM Tracks ORDER BY ID");
  while (tracks.Step()) {
    const std::optional<std::string_view> cdjid = ViewOrNull(tracks, 1);
    const std::vector<std::size_t>* albums_of_track =
        library.AddTrack(cdjid, tracks.GetInt(6) != 0, TextOrNull(tracks, 2), tracks.GetInt(7), tracks.GetInt(8));
    // A track of an own album's CDJID; the index holds those with a sound file.
    if (albums_of_track == nullptr) continue;
    if (std::none_of(albums_of_track->begin(), albums_of_track->end(), [&](std::size_t a) { return own_album[a]; })) {
      continue;
    }
    if (tracks.GetInt(9) != 0) index.had_unnumbered_track_ = true;
    if (tracks.IsNull(4)) continue;
    const std::int64_t id = tracks.GetInt(0);
    const std::int64_t stored = tracks.IsNull(5) ? kNullStored : tracks.GetInt(5);
    index.AddTrack(OwnTrack{id, std::string(*cdjid), tracks.GetText(2), tracks.GetText(3), tracks.GetText(4),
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
  album_by_key_.emplace(AlbumKey(title, artist), albums_.size());
  albums_.push_back(std::move(album));
}

bool OwnLibraryIndex::IsOwnCDJID(std::string_view cdjid) {
  // Albums are only added: a CDJID once own stays own. Tracks come album by album.
  if (last_own_cdjid_ && cdjid == *last_own_cdjid_) return true;
  cdjid_.clear();
  AppendFolded(cdjid_, cdjid);
  if (!own_cdjids_.contains(cdjid_)) return false;
  last_own_cdjid_ = cdjid;
  return true;
}

OwnTrack* OwnLibraryIndex::FindTrackBySoundFile(std::string_view path) {
  // The walk meets the files mostly in the order their tracks were added: the
  // track after the one found last is tried first. Holding the path itself,
  // it is the first track that matches when no track before it has a name of
  // its hash.
  if (next_guess_ < tracks_.size() && first_of_name_[next_guess_]) {
    OwnTrack& guess = tracks_[next_guess_];
    if (guess.sound_file == path && IsOwnCDJID(guess.cdjid)) {
      ++next_guess_;
      return &guess;
    }
  }
  path_.clear();
  bool folded = false;
  for (std::size_t i = tracks_by_file_name_.First(FoldedHash(FileName(path))); i != HashChains::kNone;
       i = tracks_by_file_name_.Next(i)) {
    OwnTrack& track = tracks_[i];
    if (!IsOwnCDJID(track.cdjid)) continue;
    if (track.sound_file != path) {
      if (!folded) AppendFolded(path_, path);
      folded = true;
      if (!FoldedEndsWith(track.sound_file, path_)) continue;
      // With a "/" in the path, a sound file that ends with it has its file
      // name; without one, the names are compared too (a chain holds every
      // name of its hash).
      if (path_.find('/') == std::string::npos && !FoldedEquals(FileName(track.sound_file), path_)) continue;
    }
    next_guess_ = i + 1;
    return &track;
  }
  return nullptr;
}

void OwnLibraryIndex::AddTrack(OwnTrack track) {
  const std::size_t index = tracks_.size();
  first_of_name_.push_back(tracks_by_file_name_.Add(FoldedHash(FileName(track.sound_file)), index));
  const std::pair<std::int64_t, std::size_t> id{track.id, index};
  if (track_ids_.empty() || track_ids_.back().first < track.id) {
    track_ids_.push_back(id);  // new rows come in ID order
  } else {
    track_ids_.insert(std::lower_bound(track_ids_.begin(), track_ids_.end(), id), id);
  }
  tracks_.push_back(std::move(track));
}

void OwnLibraryIndex::SetTrackNumber(std::int64_t id, std::int64_t track) {
  if (OwnTrack* found = FindTrack(id)) found->track = found->stored_track = track;
}

OwnTrack* OwnLibraryIndex::FindTrack(std::int64_t id) {
  const auto found = std::lower_bound(track_ids_.begin(), track_ids_.end(), std::make_pair(id, std::size_t{0}));
  return found == track_ids_.end() || found->first != id ? nullptr : &tracks_[found->second];
}

}  // namespace kvo::maintenance
