/*
 * Holds the own albums and their tracks in memory, so that a music file can be matched to a row by
 * path, file identity, content, recording or title. Load fills it in a fixed order, albums,
 * tracks, then file records, because each step looks up what the one before stored. Albums and
 * tracks are named by their position in albums_ and tracks_, which here only grow, so the
 * positions kept in the chains, lists and maps stay valid. Answers about free albums and vacant
 * tracks depend on the taken and walked flags at the moment of asking.
 */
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
      // The bytes before the first non-ASCII one are already in the hash, so it starts over on the
      // whole folded text. Both branches thus hash folded bytes from the same basis, and names
      // equal after folding share a chain.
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
  // Folding may change the length of non-ASCII text, so sizes are compared directly only for
  // ASCII.
  if (!IsAsciiText(text)) return db::FoldCase(text) == folded;
  return text.size() == folded.size() && EqualsNoCase(text, folded);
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
  // The 2 stands for the leading slashes: with the computer name nas, five characters go and
  // //nas/music/a.mp3 becomes /music/a.mp3. The result is a view into the argument and must not
  // outlive it.
  return sound_file.substr(2 + computer->size());
}

// Builds the index and, in the same pass over the rows, fills `library` with the albums and tracks
// of the whole library, own or not. Its albums must all be in before the first track, since
// AddTrack answers with the albums that hold the track's CDJID.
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
    // A marked album works with 0 while the stored value keeps what the row holds: a marked row of
    // 12 tracks gets 0 and 12. An unmarked row with a null count keeps kNullStored as its stored
    // value, which tells it from a real number.
    index.AddAlbum(album.title.value_or(""), album.artist.value_or(""),
                   OwnAlbum{album.id, album.cdjid.value_or(""), marks.AlbumMarked(album.id) ? 0 : album.tracks.value,
                            stored});
  }
  const std::vector<TrackRow>& tracks = rows.Tracks(db);
  index.tracks_.reserve(tracks.size());
  index.track_ids_.reserve(tracks.size());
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
    // Noted before the sound file is looked at, so an own track without one counts here although
    // it does not enter the index.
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
    // With tracks 3, 5 and 9, a record for 6 moves the cursor on to 9, finds no match and sets the
    // flag for other records; a following record for 9 still matches, as the cursor has not passed
    // it.
    if (track != index.track_ids_.end() && track->first == recorded.id) {
      index.tracks_[track->second].file = recorded.file;
      index.has_file_records_ = true;
      index.has_recordings_ = index.has_recordings_ || recorded.file.recording != 0;
    } else {
      index.had_other_track_files_ = true;
    }
  }
  // The tracks of each album as read: an album's files are those of its tracks at the last run.
  index.tracks_of_album_.resize(index.albums_.size());
  for (TrackAt at = 0; at < index.tracks_.size(); ++at) {
    const auto album = index.own_cdjids_.find(CdjidFolded(index.tracks_[at].cdjid));
    if (album == index.own_cdjids_.end()) continue;
    index.tracks_[at].album = album->second;
    index.tracks_of_album_[album->second].push_back(at);
  }
  return index;
}

std::string OwnLibraryIndex::AlbumKey(std::string_view title, std::string_view artist) {
  return FoldedKey({title, artist});
}

void OwnLibraryIndex::SetLibraryFolders(const std::vector<std::string>& folders) {
  library_folders_.clear();
  // The trailing slash makes the prefix test stop at a folder's end: /music/ does not cover
  // /music2/a.mp3.
  for (const std::string& folder : folders) library_folders_.push_back(WithTrailingSlash(folder));
}

bool OwnLibraryIndex::Outside(std::string_view sound_file) const {
  // Without this, none_of over an empty list would be true and every track would count as outside.
  if (library_folders_.empty()) return false;
  const std::string_view local = WithoutComputerName(sound_file);
  return std::none_of(library_folders_.begin(), library_folders_.end(),
                      [&](const std::string& folder) { return local.starts_with(folder); });
}

// Tells whether a track's own file is no longer in its place, so that the row may go to another
// file. The answers that need no disk access come first; stat is called only for a track inside
// the library folders whose recording is not known to be gone.
bool OwnLibraryIndex::Vacant(const OwnTrack& track, const std::string& path) const {
  // A track whose recorded file the walk met belongs to that file, taken or not.
  if (track.taken || track.file_walked) return false;
  if (Outside(track.sound_file) || SongGone(track)) return true;
  struct stat own {};
  // A file that cannot be looked at counts as there.
  if (::stat(track.sound_file.c_str(), &own) != 0) return errno == ENOENT || errno == ENOTDIR;
  // Another file in its place: its own is not there.
  if (track.file && (own.st_dev != track.file->device || own.st_ino != track.file->inode)) return true;
  // The track's file is there, but when `path` leads to that same device and inode, through a link
  // for example, it is the very file being placed and does not stand in the way. An empty path
  // skips this test.
  struct stat walked {};
  return !path.empty() && ::stat(path.c_str(), &walked) == 0 && walked.st_dev == own.st_dev &&
         walked.st_ino == own.st_ino;
}

bool OwnLibraryIndex::HasTrackBelow(std::string_view folder) const {
  // By the road named and by the folder it leads to: when the setting names a
  // link, rows written by the folder's own name count too.
  std::vector<std::string> prefixes = {WithTrailingSlash(std::string(folder))};
  // canonical fails when the folder does not exist; then only the name as given is searched for.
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
  // Going through track_ids_ gives the rows in ID order. The pointers lead into tracks_, so an
  // AddTrack that makes the vector grow leaves them dangling.
  for (const auto& [id, at] : track_ids_) {
    if (!tracks_[at].taken) untaken.push_back(&tracks_[at]);
  }
  return untaken;
}

const std::vector<TrackAt>& OwnLibraryIndex::TracksOf(AlbumAt album) const {
  static const std::vector<TrackAt> kNoTracks;
  // tracks_of_album_ is sized once, in Load. An album added later has a position past its end and
  // gets the empty list.
  return album < tracks_of_album_.size() ? tracks_of_album_[album] : kNoTracks;
}

const std::vector<TrackAt>& OwnLibraryIndex::TracksTitled(const std::string& title) {
  // Built at the first call from the tracks that Load tied to an album. AddTrack does not extend
  // it, so it speaks of the rows present at that call.
  if (!tracks_by_title_) {
    tracks_by_title_.emplace();
    for (const auto& [id, at] : track_ids_) {
      if (tracks_[at].album != kNoPlace) (*tracks_by_title_)[tracks_[at].title].push_back(at);
    }
  }
  static const std::vector<TrackAt> kNoTracks;
  const auto found = tracks_by_title_->find(title);
  return found == tracks_by_title_->end() ? kNoTracks : found->second;
}

// True when the album has taken tracks and none of them is in `folder`. With tracks taken in
// folders 3 and 7, the answer is false for 7 and true for 9; an album with no taken track gives
// false.
bool OwnLibraryIndex::FilesElsewhere(AlbumAt album, std::size_t folder) const {
  bool elsewhere = false;
  for (const TrackAt t : TracksOf(album)) {
    const OwnTrack& track = tracks_[t];
    if (!track.taken) continue;
    if (track.folder == folder) return false;
    elsewhere = true;
  }
  return elsewhere;
}

bool OwnLibraryIndex::SongGone(const OwnTrack& track) const {
  // The binary search needs walked_recordings_ in ascending order. Until that list is set, or when
  // the recording is 0, nothing counts as gone.
  return walked_recordings_ && track.file && track.file->recording != 0 &&
         !std::binary_search(walked_recordings_->begin(), walked_recordings_->end(), track.file->recording);
}

// Finds an album that a folder's files may use. Both passes go through the albums of the folded
// key in ascending position, so among equals the one read first wins.
AlbumAt OwnLibraryIndex::FindAlbum(std::string_view title, std::string_view artist, std::size_t folder) {
  const auto named = album_by_key_.find(AlbumKey(title, artist));
  if (named == album_by_key_.end()) return kNoPlace;
  const auto free = [&](AlbumAt a) { return !albums_[a].taken && !FilesElsewhere(a, folder); };
  // Its names as written first.
  for (const AlbumAt a : named->second) {
    if (albums_[a].title == title && albums_[a].artist == artist && free(a)) return a;
  }
  // In other letter case, only once its files are gone: else two folders
  // whose names differ in letter case would share one album.
  for (const AlbumAt a : named->second) {
    // The first pass has already turned these down as not free.
    if (albums_[a].title == title && albums_[a].artist == artist) continue;
    const std::vector<TrackAt>& tracks = TracksOf(a);
    // An album without tracks passes as well, since all_of is true for an empty list.
    if (free(a) && std::all_of(tracks.begin(), tracks.end(), [&](TrackAt t) { return Vacant(tracks_[t]); })) return a;
  }
  return kNoPlace;
}

void OwnLibraryIndex::RenameAlbum(AlbumAt at, std::string_view title, std::string_view artist) {
  OwnAlbum& album = albums_[at];
  // The old key must be computed before the names are overwritten. When only letter case changes,
  // both keys are the same and the position is taken out of one list and put back into it.
  std::vector<AlbumAt>& folded = album_by_key_[AlbumKey(album.title, album.artist)];
  std::erase(folded, at);
  album.title = title;
  album.artist = artist;
  std::vector<AlbumAt>& now = album_by_key_[AlbumKey(title, artist)];
  // Inserted in order rather than appended, which keeps the list ascending as FindAlbum walks it.
  now.insert(std::lower_bound(now.begin(), now.end(), at), at);
}

// Picks the album whose tracks have come to `folder` as a whole, judged from the rows matched to
// the folder's files; a file without a row is kNoPlace and is skipped. One candidate is the
// answer, and among several the one bearing the folder's names wins before the one with most
// files.
AlbumAt OwnLibraryIndex::AlbumMovedWhole(const std::vector<TrackAt>& rows, std::size_t folder,
                                         std::string_view title, std::string_view artist) const {
  std::vector<std::pair<AlbumAt, std::size_t>> here;  // the albums of the rows, with how many files each
  for (const TrackAt row : rows) {
    if (row == kNoPlace) continue;
    const AlbumAt of = tracks_[row].album;
    if (of == kNoPlace) continue;
    const auto found = std::find_if(here.begin(), here.end(), [&](const auto& album) { return album.first == of; });
    if (found == here.end()) {
      here.emplace_back(of, 1);
    } else {
      ++found->second;
    }
  }
  // Those whose every other track is taken here, or its file is gone.
  std::erase_if(here, [&](const auto& album) {
    if (albums_[album.first].taken) return true;
    const std::vector<TrackAt>& tracks = TracksOf(album.first);
    return !std::all_of(tracks.begin(), tracks.end(), [&](TrackAt t) {
      const OwnTrack& track = tracks_[t];
      // A track taken in another folder shows that the album was split, not moved. A row from
      // `rows` that is not yet taken gets no special treatment and must pass Vacant too.
      return track.taken ? track.folder == folder : Vacant(track);
    });
  });
  if (here.size() <= 1) return here.empty() ? kNoPlace : here.front().first;
  const std::string names = AlbumKey(title, artist);
  const auto named = std::find_if(here.begin(), here.end(), [&](const auto& album) {
    return AlbumKey(albums_[album.first].title, albums_[album.first].artist) == names;
  });
  if (named != here.end()) return named->first;
  std::sort(here.begin(), here.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  // After the sort the first two counts decide: 5 files against 2 gives the first album, 3 against
  // 3 gives kNoPlace instead of an arbitrary choice.
  return here[0].second > here[1].second ? here[0].first : kNoPlace;
}

AlbumAt OwnLibraryIndex::AddAlbum(std::string_view title, std::string_view artist, OwnAlbum album) {
  const AlbumAt at = albums_.size();
  album.title = title;
  album.artist = artist;
  // emplace keeps an existing entry, so when two albums share a CDJID its tracks go to the one
  // added first.
  own_cdjids_.emplace(CdjidFolded(album.cdjid), at);
  album_by_key_[AlbumKey(title, artist)].push_back(at);
  albums_.push_back(std::move(album));
  return at;
}

bool OwnLibraryIndex::IsOwnCDJID(std::string_view cdjid) {
  // Albums are only added: a CDJID once own stays own. Tracks come album by album.
  if (last_own_cdjid_ && cdjid == *last_own_cdjid_) return true;
  cdjid_.clear();
  AppendFolded(cdjid_, cdjid);
  // A refusal is not remembered, because AddAlbum may make the same CDJID own later.
  if (!own_cdjids_.contains(cdjid_)) return false;
  last_own_cdjid_ = cdjid;
  return true;
}

// Gives the tracks whose path, less any computer name, is exactly `path`, or with `other_case`
// those that differ from it in letter case only; exact matches are left out then. The list is a
// member that the next call overwrites, so a caller that needs it longer must copy it.
const std::vector<TrackAt>& OwnLibraryIndex::WithSoundFile(const std::string& path, bool other_case) {
  with_sound_file_.clear();
  path_.clear();
  bool folded = false;
  // Hashing the file name alone lets a row stored with a computer name fall into the same chain as
  // the local path. Equal names in other folders share it too, hence the full comparison below.
  for (std::size_t i = tracks_by_file_name_.First(FoldedHash(FileName(path))); i != HashChains::kNone;
       i = tracks_by_file_name_.Next(i)) {
    OwnTrack& track = tracks_[i];
    if (!IsOwnCDJID(track.cdjid)) continue;
    const std::string_view local = WithoutComputerName(track.sound_file);
    if (local == path) {
      if (!other_case) with_sound_file_.push_back(i);
      continue;
    }
    if (!other_case) continue;
    // The path is folded once, and only when a candidate needs it.
    if (!folded) AppendFolded(path_, path);
    folded = true;
    if (FoldsTo(local, path_)) with_sound_file_.push_back(i);
  }
  return with_sound_file_;
}

// Serves two maps with one body: by device and inode, or by size and tag. Each is built from
// track_ids_ when first asked for, so the tracks under one key come in ID order, and AddTrack does
// not extend it.
const std::vector<TrackAt>& OwnLibraryIndex::Recorded(std::optional<TracksByFile>& tracks, bool by_identity,
                                                      FileKey key) {
  if (!tracks) {
    tracks.emplace();
    for (const auto& [id, at] : track_ids_) {
      const std::optional<TrackFile>& recorded = tracks_[at].file;
      // A tag of 0 stays out of the content map; otherwise files of equal size would match each
      // other by size alone.
      if (!recorded || (!by_identity && recorded->tag == 0)) continue;
      (*tracks)[by_identity ? FileKey{recorded->device, recorded->inode} : FileKey{recorded->size, recorded->tag}]
          .push_back(at);
    }
  }
  static const std::vector<TrackAt> kNoTracks;
  const auto found = tracks->find(key);
  return found == tracks->end() ? kNoTracks : found->second;
}

const std::vector<TrackAt>& OwnLibraryIndex::RecordedAs(std::uint64_t recording) {
  if (!tracks_by_recording_) {
    tracks_by_recording_.emplace();
    for (const auto& [id, at] : track_ids_) {
      const std::optional<TrackFile>& recorded = tracks_[at].file;
      // Recording 0 gets no entry, so asking for it gives the empty list.
      if (recorded && recorded->recording != 0) (*tracks_by_recording_)[recorded->recording].push_back(at);
    }
  }
  static const std::vector<TrackAt> kNoTracks;
  const auto found = tracks_by_recording_->find(recording);
  return found == tracks_by_recording_->end() ? kNoTracks : found->second;
}

const std::vector<TrackAt>& OwnLibraryIndex::RecordedAt(std::uint64_t device, std::uint64_t inode) {
  return Recorded(tracks_by_identity_, true, {device, inode});
}

const std::vector<TrackAt>& OwnLibraryIndex::RecordedWith(std::uint64_t size, std::uint64_t tag) {
  return Recorded(tracks_by_content_, false, {size, tag});
}

void OwnLibraryIndex::ReserveTracks(std::size_t more) {
  // This call may move the tracks, which ends pointers and references taken earlier. The next
  // `more` calls of AddTrack then move none.
  tracks_.reserve(tracks_.size() + more);
  track_ids_.reserve(track_ids_.size() + more);
  tracks_by_file_name_.Reserve(tracks_.size() + more);
}

TrackAt OwnLibraryIndex::AddTrack(OwnTrack track) {
  const TrackAt at = tracks_.size();
  // HashChains numbers its items in the order they are added, so each track must enter the chains
  // exactly once and in step with tracks_; otherwise the chain positions would name other tracks.
  tracks_by_file_name_.Add(FoldedHash(FileName(track.sound_file)), at);
  const std::pair<std::int64_t, TrackAt> id{track.id, at};
  if (track_ids_.empty() || track_ids_.back().first < track.id) {
    track_ids_.push_back(id);  // new rows come in ID order
  } else {
    // An ID below the last one goes to its sorted place, 6 between 4 and 9 for example, since
    // FindTrack and the merge in Load rely on ascending IDs.
    track_ids_.insert(std::lower_bound(track_ids_.begin(), track_ids_.end(), id), id);
  }
  tracks_.push_back(std::move(track));
  return at;
}

void OwnLibraryIndex::SetTrackNumber(std::int64_t id, std::int64_t track) {
  // Sets the working and the stored number together, so the two no longer differ for this track.
  // An ID not in the index is ignored.
  if (const TrackAt at = FindTrack(id); at != kNoPlace) tracks_[at].track = tracks_[at].stored_track = track;
}

TrackAt OwnLibraryIndex::FindTrack(std::int64_t id) const {
  // Position 0 makes this the lowest possible pair for the ID, so the search stops at its entry
  // or, when there is none, at the next greater ID: looking for 6 among 4 and 9 lands on 9, which
  // the comparison below rejects.
  const auto found = std::lower_bound(track_ids_.begin(), track_ids_.end(), std::make_pair(id, TrackAt{0}));
  return found == track_ids_.end() || found->first != id ? kNoPlace : found->second;
}

}  // namespace kvo::maintenance
