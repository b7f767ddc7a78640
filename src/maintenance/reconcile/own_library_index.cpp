#include "maintenance/reconcile/own_library_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/path_text.h"
#include "common/text.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/phase_state/reconcile_marks.h"
#include "maintenance/read_ahead/library_rows.h"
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

// True when the text, folded, is `folded` (folded already).
bool FoldsTo(std::string_view text, std::string_view folded) {
  if (!IsAsciiText(text)) return db::FoldCase(text) == folded;
  return text.size() == folded.size() && EqualsNoCase(text, folded);
}

// The exact key of an album's title and artist.
std::string NameKey(std::string_view title, std::string_view artist) {
  std::string key(title);
  key += '\0';
  key += artist;
  return key;
}

// The CDJID as the own albums' keys hold it.
std::string CdjidFolded(std::string_view cdjid) {
  std::string folded;
  AppendFolded(folded, cdjid);
  return folded;
}

}  // namespace

std::string_view WithoutComputerName(std::string_view sound_file) {
  const std::optional<std::string> computer = NetworkPathComputer(sound_file);
  if (!computer || computer->empty()) return sound_file;
  return sound_file.substr(2 + computer->size());
}

OwnLibraryIndex OwnLibraryIndex::Load(LibraryRows& rows, db::Database& db, const ReconcileMarks& marks,
                                      LibraryTracks& library) {
  OwnLibraryIndex index;
  // The tracks of the own albums are those whose CDJID one of them holds (the
  // albums of each track are found as the library's rows are joined).
  std::vector<bool> own_album;  // by index into library.Albums()
  for (const AlbumRow& album : rows.Albums(db)) {
    library.AddAlbum(album.cdjid, album.cdjid_blob, album.artist, album.title);
    own_album.push_back(album.own);
    if (!album.own) continue;
    const std::int64_t stored = album.tracks.null ? kNullStored : album.tracks.value;
    index.AddAlbum(album.title.value_or(""), album.artist.value_or(""),
                   OwnAlbum{album.id, album.cdjid.value_or(""), marks.AlbumMarked(album.id) ? 0 : album.tracks.value,
                            stored});
  }
  const std::vector<TrackRow>& tracks = rows.Tracks(db);
  index.tracks_.reserve(tracks.size());
  index.track_ids_.reserve(tracks.size());
  index.first_of_name_.reserve(tracks.size());
  index.tracks_by_file_name_.Reserve(tracks.size());
  library.Reserve(tracks.size());
  for (const TrackRow& track : tracks) {
    const std::vector<std::size_t>* albums_of_track =
        library.AddTrack(track.cdjid, track.cdjid_blob, track.title, track.minutes.value, track.seconds.value);
    // A track of an own album's CDJID; the index holds those with a sound file.
    if (albums_of_track == nullptr) continue;
    if (std::none_of(albums_of_track->begin(), albums_of_track->end(), [&](std::size_t a) { return own_album[a]; })) {
      continue;
    }
    if (track.unnumbered) index.had_unnumbered_track_ = true;
    if (!track.sound_file) continue;
    const std::int64_t stored = track.track.null ? kNullStored : track.track.value;
    index.AddTrack(OwnTrack{track.id, *track.cdjid, track.title.value_or(""), track.artist.value_or(""),
                            *track.sound_file, marks.TrackMarked(track.id) ? 0 : track.track.value, stored});
  }
  // Both in ID order: each record is matched to its track in one pass.
  auto track = index.track_ids_.begin();
  for (const TrackFileRow& recorded : rows.TrackFiles(db)) {
    while (track != index.track_ids_.end() && track->first < recorded.id) ++track;
    if (track != index.track_ids_.end() && track->first == recorded.id) {
      index.tracks_[track->second].file = recorded.file;
      index.has_file_records_ = true;
    } else {
      index.had_other_track_files_ = true;
    }
  }
  return index;
}

std::string OwnLibraryIndex::AlbumKey(std::string_view title, std::string_view artist) {
  return FoldedKey({title, artist});
}

void OwnLibraryIndex::SetLibraryFolders(const std::vector<std::string>& folders) {
  library_folders_.clear();
  for (const std::string& folder : folders) library_folders_.push_back(WithTrailingSlash(folder));
}

bool OwnLibraryIndex::Outside(std::string_view sound_file) const {
  if (library_folders_.empty()) return false;
  const std::string_view local = WithoutComputerName(sound_file);
  return std::none_of(library_folders_.begin(), library_folders_.end(),
                      [&](const std::string& folder) { return local.starts_with(folder); });
}

bool OwnLibraryIndex::Vacant(const OwnTrack& track, const std::string& path) const {
  if (track.taken) return false;
  if (Outside(track.sound_file)) return true;
  struct stat own {};
  // A file that cannot be looked at counts as there.
  if (::stat(track.sound_file.c_str(), &own) != 0) return errno == ENOENT || errno == ENOTDIR;
  struct stat walked {};
  return !path.empty() && ::stat(path.c_str(), &walked) == 0 && walked.st_dev == own.st_dev &&
         walked.st_ino == own.st_ino;
}

bool OwnLibraryIndex::HasTrackBelow(std::string_view folder) const {
  // By the road named and by the folder it leads to: when the setting names a
  // link, rows written by the folder's own name count too.
  std::vector<std::string> prefixes = {WithTrailingSlash(std::string(folder))};
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(std::filesystem::path(folder), error);
  if (!error) prefixes.push_back(WithTrailingSlash(resolved.string()));
  return std::any_of(tracks_.begin(), tracks_.end(), [&](const OwnTrack& track) {
    const std::string_view local = WithoutComputerName(track.sound_file);
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& prefix) { return local.starts_with(prefix); });
  });
}

std::vector<const OwnTrack*> OwnLibraryIndex::Untaken() const {
  std::vector<const OwnTrack*> untaken;
  for (const auto& [id, at] : track_ids_) {
    if (!tracks_[at].taken) untaken.push_back(&tracks_[at]);
  }
  return untaken;
}

const std::vector<std::size_t>& OwnLibraryIndex::TracksOf(std::string_view cdjid) {
  if (!tracks_by_cdjid_) {
    tracks_by_cdjid_.emplace();
    for (std::size_t i = 0; i < tracks_.size(); ++i) (*tracks_by_cdjid_)[CdjidFolded(tracks_[i].cdjid)].push_back(i);
  }
  static const std::vector<std::size_t> kNone;
  const auto found = tracks_by_cdjid_->find(CdjidFolded(cdjid));
  return found == tracks_by_cdjid_->end() ? kNone : found->second;
}

OwnAlbum* OwnLibraryIndex::FindAlbum(std::string_view title, std::string_view artist) {
  if (const auto named = album_by_name_.find(NameKey(title, artist)); named != album_by_name_.end()) {
    return &albums_[named->second];
  }
  const auto folded = album_by_key_.find(AlbumKey(title, artist));
  if (folded == album_by_key_.end()) return nullptr;
  for (const std::size_t a : folded->second) {
    OwnAlbum& album = albums_[a];
    if (album.taken) continue;
    const std::string cdjid = CdjidFolded(album.cdjid);
    const std::vector<std::size_t>& tracks = TracksOf(album.cdjid);
    const bool files_gone = std::all_of(tracks.begin(), tracks.end(), [&](std::size_t t) {
      return CdjidFolded(tracks_[t].cdjid) != cdjid || Vacant(tracks_[t]);
    });
    if (files_gone) return &album;
  }
  return nullptr;
}

void OwnLibraryIndex::RenameAlbum(OwnAlbum& album, std::string_view title, std::string_view artist) {
  const auto at = static_cast<std::size_t>(&album - albums_.data());
  // Its old names lead to the next album of those names, if any.
  std::vector<std::size_t>& folded = album_by_key_[AlbumKey(album.title, album.artist)];
  std::erase(folded, at);
  if (const auto named = album_by_name_.find(NameKey(album.title, album.artist));
      named != album_by_name_.end() && named->second == at) {
    album_by_name_.erase(named);
    for (const std::size_t other : folded) {
      if (albums_[other].title == album.title && albums_[other].artist == album.artist) {
        album_by_name_.emplace(NameKey(album.title, album.artist), other);
        break;
      }
    }
  }
  album.title = title;
  album.artist = artist;
  album_by_name_.emplace(NameKey(title, artist), at);
  std::vector<std::size_t>& now = album_by_key_[AlbumKey(title, artist)];
  now.insert(std::lower_bound(now.begin(), now.end(), at), at);
}

OwnAlbum* OwnLibraryIndex::AlbumMovedWhole(const std::vector<OwnTrack*>& rows) {
  const auto first = std::find_if(rows.begin(), rows.end(), [](const OwnTrack* row) { return row != nullptr; });
  if (first == rows.end()) return nullptr;
  const std::string cdjid = CdjidFolded((*first)->cdjid);
  if (std::any_of(rows.begin(), rows.end(),
                  [&](const OwnTrack* row) { return row != nullptr && CdjidFolded(row->cdjid) != cdjid; })) {
    return nullptr;
  }
  const auto album = std::find_if(albums_.begin(), albums_.end(),
                                  [&](const OwnAlbum& a) { return CdjidFolded(a.cdjid) == cdjid; });
  if (album == albums_.end() || album->taken) return nullptr;
  for (const std::size_t t : TracksOf((*first)->cdjid)) {
    const OwnTrack& track = tracks_[t];
    if (CdjidFolded(track.cdjid) != cdjid || std::find(rows.begin(), rows.end(), &track) != rows.end()) continue;
    if (!Vacant(track)) return nullptr;
  }
  return &*album;
}

void OwnLibraryIndex::AddAlbum(std::string_view title, std::string_view artist, OwnAlbum album) {
  album.title = title;
  album.artist = artist;
  own_cdjids_.insert(FoldedKey({album.cdjid}));
  album_by_name_.emplace(NameKey(title, artist), albums_.size());
  album_by_key_[AlbumKey(title, artist)].push_back(albums_.size());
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

OwnTrack* OwnLibraryIndex::FindTrackBySoundFile(const std::string& path) {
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
  std::vector<std::size_t> other_case;  // tracks whose sound file is the path in another letter case
  for (std::size_t i = tracks_by_file_name_.First(FoldedHash(FileName(path))); i != HashChains::kNone;
       i = tracks_by_file_name_.Next(i)) {
    OwnTrack& track = tracks_[i];
    if (!IsOwnCDJID(track.cdjid)) continue;
    const std::string_view local = WithoutComputerName(track.sound_file);
    if (local == path) {
      next_guess_ = i + 1;
      return &track;
    }
    if (!folded) AppendFolded(path_, path);
    folded = true;
    if (FoldsTo(local, path_)) other_case.push_back(i);
  }
  for (const std::size_t i : other_case) {
    if (Vacant(tracks_[i], path)) return &tracks_[i];
  }
  return nullptr;
}

OwnTrack* OwnLibraryIndex::FindMovedTrack(std::string_view cdjid, std::string_view title, const std::string& path) {
  const std::string folded = CdjidFolded(cdjid);
  for (const std::size_t i : TracksOf(cdjid)) {
    OwnTrack& track = tracks_[i];
    if (track.title == title && CdjidFolded(track.cdjid) == folded && Vacant(track, path)) return &track;
  }
  return nullptr;
}

template <class Same>
OwnTrack* OwnLibraryIndex::FindByFile(std::optional<TracksByFile>& tracks, bool by_identity, const TrackFile& file,
                                      const std::string& path, Same&& same) {
  const auto key = [&](const TrackFile& f) { return by_identity ? FileKey{f.device, f.inode} : FileKey{f.size, f.tag}; };
  if (!tracks) {
    tracks.emplace();
    for (const auto& [id, at] : track_ids_) {
      const std::optional<TrackFile>& recorded = tracks_[at].file;
      if (recorded && (by_identity || recorded->tag != 0)) (*tracks)[key(*recorded)].push_back(at);
    }
  }
  const auto found = tracks->find(key(file));
  if (found == tracks->end()) return nullptr;
  for (const std::size_t at : found->second) {
    if (same(*tracks_[at].file) && Vacant(tracks_[at], path)) return &tracks_[at];
  }
  return nullptr;
}

OwnTrack* OwnLibraryIndex::FindTrackByIdentity(const TrackFile& file, const std::string& path) {
  return FindByFile(tracks_by_identity_, true, file, path,
                    [&](const TrackFile& recorded) { return IsRecordedFile(file, recorded); });
}

OwnTrack* OwnLibraryIndex::FindTrackByContent(std::uint64_t size, std::uint64_t tag, const std::string& path) {
  if (tag == 0) return nullptr;
  TrackFile file;
  file.size = size;
  file.tag = tag;
  return FindByFile(tracks_by_content_, false, file, path, [](const TrackFile&) { return true; });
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
  if (tracks_by_cdjid_) (*tracks_by_cdjid_)[CdjidFolded(track.cdjid)].push_back(index);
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
