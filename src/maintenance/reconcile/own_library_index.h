#pragma once

// The program's own albums (Albums rows with Player 1001) and their tracks,
// read once when the folder reconciliation starts and kept up to date as it
// adds and changes rows, so that finding an album by title and artist, or a
// track by its sound file, costs no query per item. "First" is the row with
// the lowest ID, the order in which the database returns the rows.
//
// The folders are the truth: names are matched as they are written first.
// A track's sound file is the walked file's path when it is that whole path,
// or that path after a computer's name ("//NAME/home/u/x.mp3" for
// "/home/u/x.mp3"); a path that merely ends with it is another file's. A
// row that matches only as the database compares text (letter case
// ignored), or a track only by its album and title, is taken only while
// nothing of the walk has taken it and it is vacant: its file (an album: any
// of its tracks' files) is not there, is the walked file itself reached by
// another path (the same device and inode), or lies outside every library
// folder (a copy the library was moved from). So a folder or file renamed in
// letter case, a library moved, copied or reached through a link keeps its
// rows, while two folders or files whose names differ only in letter case
// have rows of their own. A file met under a new name (its album or artist
// folder renamed, moved in the library or to another disk) takes the vacant
// row of the file it is: by the device and inode recorded for that row at the
// last run, else by its size and tag (track_files.h). Single-threaded.
//
// "Is this one file or folder" has four answers in the reconcile, each for
// its own question:
// - Library and music folders: one folder by device and inode, whatever
//   road reaches it (LibraryRoads, phase_state/library_roads.h); whether the
//   rows of the last run lie below a library folder, by its text and its
//   canonical text (HasTrackBelow).
// - A track's file: its sound file's exact text, or that text after a
//   computer's name (FindTrackBySoundFile, WithoutComputerName); in other
//   letter case only while vacant.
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
#include <unordered_set>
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

  // The first own album with that title and artist as written; else the
  // first that differs only in letter case, not taken, none of whose tracks'
  // files is there; else null.
  OwnAlbum* FindAlbum(std::string_view title, std::string_view artist);
  void AddAlbum(std::string_view title, std::string_view artist, OwnAlbum album);
  // The album's stored title and artist are now these (found in other letter
  // case, or its tracks moved to a folder of these names).
  void RenameAlbum(OwnAlbum& album, std::string_view title, std::string_view artist);
  // The album that the rows of a folder's files are (null: a new file), when
  // they are all of one own album that no folder took and each other track
  // of that album is vacant: its tracks moved together. Else null.
  OwnAlbum* AlbumMovedWhole(const std::vector<OwnTrack*>& rows);

  // The first track of an own album whose sound file is the path `path`
  // (compared as literal text: "%" and "_" match only themselves); else the
  // first whose sound file is it in another letter case and that is vacant
  // for the file at `path`; else null.
  OwnTrack* FindTrackBySoundFile(const std::string& path);
  // The first track of the album `cdjid` with that title (as written) that
  // is vacant for the file at `path` (the file moved); else null.
  OwnTrack* FindMovedTrack(std::string_view cdjid, std::string_view title, const std::string& path);
  // The first track vacant for the file at `path` whose recorded file is
  // `file` (IsRecordedFile); else null.
  OwnTrack* FindTrackByIdentity(const TrackFile& file, const std::string& path);
  // The first track vacant for the file at `path` whose recorded file has its
  // size and tag (TagHash); else null.
  OwnTrack* FindTrackByContent(std::uint64_t size, std::uint64_t tag, const std::string& path);
  void AddTrack(OwnTrack track);
  // Records a track number set (and held by the database).
  void SetTrackNumber(std::int64_t id, std::int64_t track);
  // The track of that ID, or null.
  OwnTrack* FindTrack(std::int64_t id);

  // True when some own track's file was recorded (track_files.h).
  bool HasFileRecords() const noexcept { return has_file_records_; }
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
  // The tracks of the album `cdjid` (folded), in ID order.
  const std::vector<std::size_t>& TracksOf(std::string_view cdjid);
  // True when the track may be taken by a file of another name than its
  // sound file's (the file at `path`, when not empty): no file of the walk
  // took it, and its own file is not there, is that file, or lies outside
  // the library.
  bool Vacant(const OwnTrack& track, const std::string& path = {}) const;

  // The tracks whose recorded file has the key (`by_identity`: device and
  // inode; `by_content`: size and tag), in ID order; made when first asked for.
  using FileKey = std::pair<std::uint64_t, std::uint64_t>;
  struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const noexcept { return key.first * 1000003u ^ key.second; }
  };
  using TracksByFile = std::unordered_map<FileKey, std::vector<std::size_t>, FileKeyHash>;
  // The first track of `tracks` (made when first asked for) under the key of
  // `file` that is vacant for the file at `path` and of which `same` holds.
  template <class Same>
  OwnTrack* FindByFile(std::optional<TracksByFile>& tracks, bool by_identity, const TrackFile& file,
                       const std::string& path, Same&& same);

  std::vector<std::string> library_folders_;  // each with a trailing "/"
  bool had_other_track_files_ = false;
  bool has_file_records_ = false;
  bool had_unnumbered_track_ = false;
  std::vector<OwnAlbum> albums_;
  std::unordered_map<std::string, std::size_t> album_by_name_;              // first album of each title and artist
  std::unordered_map<std::string, std::vector<std::size_t>> album_by_key_;  // the albums of each, folded
  std::unordered_set<std::string> own_cdjids_;                              // folded
  std::vector<OwnTrack> tracks_;
  // The tracks by the hash of the folded last component of their sound file,
  // in ID order. Names of equal hash share a chain.
  HashChains tracks_by_file_name_;
  std::vector<bool> first_of_name_;                              // by track: no track before it has a name of its hash
  std::size_t next_guess_ = 0;                                   // the track after the one found last
  std::vector<std::pair<std::int64_t, std::size_t>> track_ids_;  // ID and index, by ID
  // The tracks by folded CDJID, made when first asked for (a track moved to
  // another album stays listed under its old one: callers check the CDJID).
  std::optional<std::unordered_map<std::string, std::vector<std::size_t>>> tracks_by_cdjid_;
  std::optional<TracksByFile> tracks_by_identity_;
  std::optional<TracksByFile> tracks_by_content_;
  // Folded texts of the current look-up, kept to spare an allocation per look-up.
  std::string path_;
  std::string cdjid_;
  std::optional<std::string> last_own_cdjid_;  // the CDJID last found own
};

}  // namespace kvo::maintenance
