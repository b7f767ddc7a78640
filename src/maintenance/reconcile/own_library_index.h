#pragma once

// The program's own albums (Albums rows with Player 1001) and their tracks,
// read once when the folder reconciliation starts and kept up to date as it
// adds and changes rows, so that finding an album or a track costs no query
// per item. "First" is the row with the lowest ID, the order in which the
// database returns the rows.
//
// Albums and tracks are named by their place in the index (AlbumAt,
// TrackAt): rows are only ever added, so a place stays its row's while the
// index lives, where a pointer or reference would not outlive the next
// AddAlbum or AddTrack. Callers hold places, never pointers, across a call
// that may add a row.
//
// Which row a file of the walk is, is decided by FileRows (file_rows.h) from
// what the index offers: the tracks whose recorded file (track_files.h) has
// a device and inode or a size and tag, the tracks whose sound file is a path
// (as its whole text, or that text after a computer's name: "//NAME/home/u/x.mp3"
// for "/home/u/x.mp3"; a path that merely ends with it is another file's), in
// other letter case too, the tracks of an album. A track is vacant for a file
// (Vacant) while nothing of the walk took it and its own file is not there,
// is that file by another path (the same device and inode), or lies outside
// every library folder (a copy the library was moved from).
//
// An album follows its files: a folder takes the album whose files all came
// to it, whatever else came or left (AlbumMovedWhole), else the album of its
// title and artist, unless that album's files all went to other folders
// (FindAlbum). Single-threaded.
//
// "Is this one file or folder" has four answers in the reconcile, each for
// its own question:
// - Library and music folders: one folder by device and inode, whatever
//   road reaches it (LibraryRoads, phase_state/library_roads.h); whether the
//   rows of the last run lie below a library folder, by its text and its
//   canonical text (HasTrackBelow).
// - A track's file: the file recorded for the track at the last run (its
//   device and inode, IsRecordedFile), wherever the walk meets it; the sound
//   file's exact text, or that text after a computer's name, for a file no
//   record knows; in other letter case only while vacant.
// - A row another path may take: device and inode, of the row's file now
//   (Vacant) or as recorded at the last run (IsRecordedFile, track_files.h).
// - Outside the library: the sound file's text (after a computer's name)
//   does not begin with a library folder's text and a "/" (Outside).

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "maintenance/read_ahead/track_files.h"
#include "maintenance/reconcile/hash_chains.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class LibraryRows;
class LibraryTracks;
class ReconcileMarks;

// The sound file without the name of a computer before it: "/home/u/x.mp3"
// of "//NAME/home/u/x.mp3"; any other path as it is.
std::string_view WithoutComputerName(std::string_view sound_file);

// A stored count or number that is null: it differs from every value a phase sets.
inline constexpr std::int64_t kNullStored = std::numeric_limits<std::int64_t>::min();

// The place of an album or track in the index; kNoPlace: no album or track.
using AlbumAt = std::size_t;
using TrackAt = std::size_t;
inline constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

struct OwnAlbum {
  std::int64_t id = 0;
  std::string cdjid;
  std::int64_t tracks = 0;         // as the phase sees it (0 while marked)
  std::int64_t stored_tracks = 0;  // as the database holds it
  bool taken = false;              // a folder or group of the walk is this album
  std::string title{};             // as stored (set by AddAlbum)
  std::string artist{};
};

struct OwnTrack {
  std::int64_t id = 0;
  std::string cdjid;
  std::string title;
  std::string artist;
  std::string sound_file;
  std::int64_t track = 0;           // as the phase sees it (0 while marked)
  std::int64_t stored_track = 0;    // as the database holds it
  bool taken = false;               // a file of the walk is this track
  std::optional<TrackFile> file{};  // its file as recorded at the last run
  AlbumAt album = kNoPlace;         // the own album of its CDJID when the index was read
  std::size_t folder = kNoPlace;    // the album folder or group of the walk whose file took it
  bool file_walked = false;         // its recorded file is a file of the walk: the track goes to that file or to none
};

class OwnLibraryIndex {
 public:
  // Takes the own albums and the tracks that belong to them from the
  // library's rows; the counts and numbers still marked in `marks` are seen
  // as 0. Every album and track goes into `library` as it is taken. Throws
  // DbError.
  static OwnLibraryIndex Load(LibraryRows& rows, db::Database& db, const ReconcileMarks& marks,
                              LibraryTracks& library);

  // The library folders of the settings (their paths as the walk forms its
  // paths); a sound file below none of them lies outside the library.
  void SetLibraryFolders(const std::vector<std::string>& folders);
  // True when the sound file (without a computer's name) lies below no library folder.
  bool Outside(std::string_view sound_file) const;

  OwnAlbum& Album(AlbumAt at) { return albums_[at]; }
  OwnTrack& Track(TrackAt at) { return tracks_[at]; }
  std::size_t TrackCount() const noexcept { return tracks_.size(); }

  // The album of the folder or group `folder` (FileRows' number of it) named
  // so: the first own album with that title and artist as written, else the
  // first that differs only in letter case none of whose tracks' files is
  // there; of those, one that no folder took and whose files, where the walk
  // met any, are not all in other folders. kNoPlace when there is none.
  AlbumAt FindAlbum(std::string_view title, std::string_view artist, std::size_t folder);
  AlbumAt AddAlbum(std::string_view title, std::string_view artist, OwnAlbum album);
  // The album's stored title and artist are now these (found in other letter
  // case, or its files moved to a folder of these names).
  void RenameAlbum(AlbumAt at, std::string_view title, std::string_view artist);
  // The album whose files all came to the folder `folder` (its files took
  // `rows`; kNoPlace: a file of no row), whatever else came or left: an own
  // album no folder took, tracks of which the folder's files took, none of
  // whose other tracks a file of another folder took and whose other tracks
  // are vacant. Of two such (albums merged), the one of the folder's names
  // (`title`, `artist`), else the one of more files here; none where that
  // does not tell. Else kNoPlace. The albums are found by their CDJIDs.
  AlbumAt AlbumMovedWhole(const std::vector<TrackAt>& rows, std::size_t folder, std::string_view title,
                          std::string_view artist) const;

  // The tracks of own albums whose sound file is the path `path` (compared
  // as literal text: "%" and "_" match only themselves; after a computer's
  // name too), in ID order; with `other_case`, those whose sound file is it in
  // another letter case only. The last is kept for the next call.
  const std::vector<TrackAt>& WithSoundFile(const std::string& path, bool other_case);
  // The tracks whose recorded file has that device and inode, or that size
  // and tag (a tag naming a title), in ID order.
  const std::vector<TrackAt>& RecordedAt(std::uint64_t device, std::uint64_t inode);
  const std::vector<TrackAt>& RecordedWith(std::uint64_t size, std::uint64_t tag);
  // The tracks whose record holds that recording, in ID order.
  const std::vector<TrackAt>& RecordedAs(std::uint64_t recording);
  // The recordings the files of the walk hold: a track whose recording none
  // of them holds is vacant (its song left the library).
  // `recordings` sorted.
  void SetWalkedRecordings(std::vector<std::uint64_t> recordings) { walked_recordings_ = std::move(recordings); }
  // The tracks the album had when the index was read, in ID order (a track
  // moved to another album since stays listed under its old one).
  const std::vector<TrackAt>& TracksOf(AlbumAt album) const;
  // The tracks of own albums with that title (as stored when the index was
  // read), in ID order; made when first asked for.
  const std::vector<TrackAt>& TracksTitled(const std::string& title);
  // True when the track may be taken by a file of another name than its
  // sound file's (the file at `path`, when not empty): no file of the walk
  // took it, and its own file is not there, is that file, or lies outside
  // the library, or no file of the walk holds its recording.
  bool Vacant(const OwnTrack& track, const std::string& path = {}) const;

  TrackAt AddTrack(OwnTrack track);
  // Room for `more` tracks to be added, made at once.
  void ReserveTracks(std::size_t more);
  // Records a track number set (and held by the database).
  void SetTrackNumber(std::int64_t id, std::int64_t track);
  // The track of that ID, or kNoPlace.
  TrackAt FindTrack(std::int64_t id) const;

  // True when some own track's file was recorded (track_files.h).
  bool HasFileRecords() const noexcept { return has_file_records_; }
  // True when some own track's record holds a recording.
  bool HasRecordings() const noexcept { return has_recordings_; }
  // True when the record of files held tracks that are no own tracks with a
  // sound file (deleted since it was written).
  bool HadOtherTrackFiles() const noexcept { return had_other_track_files_; }

  // True when a track of an own album (with a sound file or not) was numbered
  // 0 when the index was read.
  bool HadUnnumberedTrack() const noexcept { return had_unnumbered_track_; }
  // True when a track of an own album has its sound file below the folder:
  // the folder held music at the last run.
  bool HasTrackBelow(std::string_view folder) const;

  // The own tracks that no file of the walk took, with their sound files, in ID order.
  std::vector<const OwnTrack*> Untaken() const;

 private:
  static std::string AlbumKey(std::string_view title, std::string_view artist);
  bool IsOwnCDJID(std::string_view cdjid);
  // True when files of the walk took tracks of the album, all of them files
  // of other folders than `folder`.
  bool FilesElsewhere(AlbumAt album, std::size_t folder) const;
  // True when the track's recording is known and no file of the walk holds it.
  bool SongGone(const OwnTrack& track) const;

  // The tracks whose recorded file has the key (`by_identity`: device and
  // inode; `by_content`: size and tag), in ID order; made when first asked for.
  using FileKey = std::pair<std::uint64_t, std::uint64_t>;
  struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const noexcept { return key.first * 1000003u ^ key.second; }
  };
  using TracksByFile = std::unordered_map<FileKey, std::vector<TrackAt>, FileKeyHash>;
  const std::vector<TrackAt>& Recorded(std::optional<TracksByFile>& tracks, bool by_identity, FileKey key);

  std::vector<std::string> library_folders_;  // each with a trailing "/"
  bool had_other_track_files_ = false;
  bool has_file_records_ = false;
  bool has_recordings_ = false;
  bool had_unnumbered_track_ = false;
  std::vector<OwnAlbum> albums_;
  std::unordered_map<std::string, std::vector<AlbumAt>> album_by_key_;  // the albums of each, folded
  std::unordered_map<std::string, AlbumAt> own_cdjids_;                 // folded: the first album of each
  std::vector<OwnTrack> tracks_;
  // The tracks by the hash of the folded last component of their sound file,
  // in ID order. Names of equal hash share a chain.
  HashChains tracks_by_file_name_;
  std::vector<std::pair<std::int64_t, TrackAt>> track_ids_;  // ID and place, by ID
  std::vector<std::vector<TrackAt>> tracks_of_album_;        // by album, as read
  // TracksTitled's tracks by title.
  std::optional<std::unordered_map<std::string, std::vector<TrackAt>>> tracks_by_title_;
  std::optional<TracksByFile> tracks_by_identity_;
  std::optional<TracksByFile> tracks_by_content_;
  std::optional<std::unordered_map<std::uint64_t, std::vector<TrackAt>>> tracks_by_recording_;
  std::optional<std::vector<std::uint64_t>> walked_recordings_;  // sorted
  std::vector<TrackAt> with_sound_file_;                         // WithSoundFile's last answer
  // Folded texts of the current look-up, kept to spare an allocation per look-up.
  std::string path_;
  std::string cdjid_;
  std::optional<std::string> last_own_cdjid_;  // the CDJID last found own
};

}  // namespace kvo::maintenance
