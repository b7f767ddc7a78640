#pragma once

// The track queries of the ID3 verification: the length and number the
// database holds for a track found by its album's artist and title and its
// own title (GetID3TrackInfo), and the update of that track's row from a tag
// (UpdateForID3Info). The tracks are read once per phase and kept up to date
// as rows change, so that no file costs a query to find its track. A track
// number still marked by the run's duplicate removal is seen as 0; a row is
// written only when a value differs from the stored one. Names match as the
// database compares text; of those, a track whose album's artist and title,
// then whose own title, are written as asked is taken first (files or
// folders whose names differ only in letter case each find their own);
// "first" is the lowest track ID. The tag check looks for a file's track by
// the song first, then the file (FileRow): the track of the recording the
// file holds, where one track and one file of the library hold it; the
// track whose recorded file (track_files.h) it is, wherever it lies (a record
// fitting only by its number gives way to the path's: GivesWayToPath); a
// file no record knows is looked for by its names, among the tracks that no
// file of the library is by its record or recording. No road but the
// recording gives a file a track of another recording, unless its tag names
// the track's song (MayBeSong). A record that fits no file is stale (a file
// written anew by a tag editor, a restored library, a disk under another
// device number): its track is found by its names, as a track without a
// record. Which records and recordings the library's files fit is known once
// every file was met (FileMet, EveryFileMet); until then a recorded track is
// not found by names, nor any track by its recording. Single-threaded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "maintenance/read_ahead/track_files.h"
#include "platform/db/statement.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class BatchedTransaction;
class LibraryRows;
class Logger;
class ReconcileMarks;

// Which track a file of the walk is, for the tag check's look-ups: by its
// names among every track (no file given: `by_names` with `recorded_too`),
// the track of its record, by its names among the tracks no file of the
// library is by its record (the record knows no such file), or none (tracks
// recorded for it fit it equally).
struct TrackOfFile {
  bool by_names = true;
  bool recorded_too = true;
  std::int64_t id = 0;  // when not `by_names`: the track's ID, 0 for none
  // By names: the file's recording (0: not known) and trailer, which keep it
  // from the tracks of other songs.
  std::uint64_t recording = 0;
  std::string trailer{};
};

class TrackTagQueries {
 public:
  struct Row {  // as stored
    std::int64_t id = 0;
    std::optional<std::int64_t> track;
    std::optional<std::int64_t> minutes;
    std::optional<std::int64_t> seconds;
    std::string folded_title;            // the title as FoldedKey folds it
    std::string title;                   // as stored
    const std::string* album = nullptr;  // its album's artist and title as stored (AlbumName)
    bool operator==(const Row&) const = default;
  };
  // The tracks of every album of one artist and title, by folded title, then by ID.
  using AlbumTracks = std::vector<Row>;
  // Every track with its album's artist and title, by FoldedKey of those.
  using TracksByAlbum = std::unordered_map<std::string, AlbumTracks>;

  // Takes every track with its album's artist and title from the library's
  // rows. `marks` (may be null) are the run's reconcile marks. Throws DbError.
  TrackTagQueries(Logger& log, LibraryRows& library, db::Database& db, BatchedTransaction& batch,
                  ReconcileMarks* marks);

  using FileRow = TrackOfFile;
  // True when a record holds a recording.
  bool HasRecordings() const noexcept { return has_recordings_; }
  // The recording of a record that knows the file `file` (its tag read) at
  // `path` as it is (RecordingKnown); 0 when none does.
  std::uint64_t KnownRecording(const TrackFile& file, std::string_view path) const;
  // The FileRow of the file `file` (its tag and, where known, its recording
  // read) at `path`, whose trailer is `trailer` ("" for none).
  FileRow RowOfFile(const TrackFile& file, std::string_view path, std::string_view trailer) const;

  // The file `file` (its tag and recording read) at `path` is a file of the
  // library: the tracks its record fits are its own, found by no other file's
  // names.
  void FileMet(const TrackFile& file, std::string_view path, std::string_view trailer);
  // Every file of the library was met: a recorded track that none of them
  // is, is found by its names; a recording of one track and one file gives
  // that file the track.
  void EveryFileMet();
  bool EveryFileKnown() const noexcept { return every_file_met_; }
  // True when the names look for a track that has a record (FileRow of a
  // file no record knows: which files the records fit decides).
  bool NamesARecordedTrack(std::string_view artist, std::string_view album, std::string_view title);
  // Records `file` for the track of that ID (table TrackFiles), as the
  // reconcile does: a track found by its names and moved to a new name is
  // known by its file again. Throws DbError.
  void RecordFile(std::int64_t id, const TrackFile& file);

  // "length|track": the length in seconds when Minutes or Seconds is above
  // 0, the track number as text; "|" alone when there is no such track.
  std::string GetID3TrackInfo(std::string_view artist, std::string_view album, std::string_view title);
  // The two parts of GetID3TrackInfo.
  struct TrackInfo {
    std::string length;
    std::string track;
  };
  TrackInfo ID3TrackInfo(std::string_view artist, std::string_view album, std::string_view title,
                         const FileRow& file = {});

  // Writes what the tag text (its "|"-separated parts) says into the track's
  // row: with `title_differs` its sound file (library path, artist, album,
  // "artist - title.mp3") and title from the cleaned tag title, a numeric
  // track part as the number, a "Length='n'" comment as minutes and seconds.
  // A track that is not found is left alone. Failures are logged ("Update
  // for ID3 Info Error:"). Returns the track's ID, 0 when none was found.
  std::int64_t UpdateForID3Info(std::string_view library_path, std::string_view artist, std::string_view album,
                                std::string_view title, bool title_differs, const std::vector<std::string>& parts,
                                const FileRow& file = {});

  // The track's number, or its length in seconds as minutes and seconds;
  // false when there is no such track. Throw DbError.
  bool SetTrack(std::string_view artist, std::string_view album, std::string_view title, std::int16_t track);
  bool SetLength(std::string_view artist, std::string_view album, std::string_view title, int seconds);

 private:
  // Every track with its album's artist and title. Throws DbError.
  static TracksByAlbum Read(LibraryRows& library, db::Database& db, std::unordered_set<std::string>& album_names);
  // The record of the tracks' files, with the place of each track's row.
  void ReadRecords(LibraryRows& library, db::Database& db);
  // The tracks whose records fit the file at `path` (GivesWayToPath applied),
  // but those of another song (MayBeSong).
  template <class Each>
  void ForEachRecordFitting(const TrackFile& file, std::string_view path, std::string_view trailer,
                            Each&& each) const;
  // True when the file (its recording, its trailer) may be the song of the
  // track of that ID by a road other than its recording (MayBeSong).
  bool MayBeSongOf(std::uint64_t recording, std::string_view trailer, std::int64_t id) const;
  // True when the track is no file's by its record as far as is known: once
  // every file was met, one no file fits; before, one without a record.
  bool Unclaimed(std::int64_t id) const;
  // The album's tracks, or null. The last album found is kept (the tag check
  // asks for the tracks of one album folder after the other).
  AlbumTracks* FindAlbum(std::string_view artist, std::string_view album);
  static bool TitleOrder(const Row& a, const Row& b);
  struct Found {
    AlbumTracks* tracks = nullptr;
    Row* row = nullptr;  // null: no such track
  };
  Found Find(std::string_view artist, std::string_view album, std::string_view title, const FileRow& file = {});
  // The row of the track of that ID.
  Found FindById(std::int64_t id);
  // Writes the non-null values into the track's row and into the found row,
  // which moves to its place among its album's tracks when it takes a new title.
  void Write(const Found& found, const db::Value& sound_file, const db::Value& title,
             std::optional<std::int64_t> track, std::optional<int> length);

  // An album's artist and title as the rows point at them.
  static std::string AlbumName(std::string_view artist, std::string_view album);

  Logger& log_;
  BatchedTransaction& batch_;
  ReconcileMarks* marks_;
  db::Statement update_;
  std::unordered_set<std::string> album_names_;  // the rows' album names (stable: a node set)
  TracksByAlbum albums_;
  struct FoundAlbum {
    std::string artist;
    std::string album;
    AlbumTracks* tracks = nullptr;
  };
  std::optional<FoundAlbum> found_;
  // The last track found in that album (the tag check looks a track up, then
  // updates it); forgotten when a row moves.
  std::string found_title_;
  bool found_recorded_too_ = true;
  std::uint64_t found_recording_ = 0;
  Row* found_row_ = nullptr;
  std::string folded_title_;  // the title looked for, folded
  // The tracks recorded for a file, by its device and inode.
  struct Recorded {
    std::int64_t id = 0;
    TrackFile file;
    std::string sound_file;
  };
  // The records of the tracks whose sound file is `path`; null for none.
  const std::vector<const Recorded*>* RecordedAtPath(std::string_view path) const;
  struct FileKeyHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const noexcept {
      return key.first * 1000003u ^ key.second;
    }
  };
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::vector<Recorded>, FileKeyHash> recorded_;
  // The same records by their tracks' sound files (without a computer's
  // name), made when first asked for (RecordedAtPath).
  mutable std::optional<std::unordered_map<std::string_view, std::vector<const Recorded*>>> recorded_at_path_;
  std::unordered_set<std::int64_t> recorded_ids_;
  std::unordered_set<std::int64_t> met_ids_;  // the tracks some file of the library is by its record
  bool every_file_met_ = false;
  bool has_recordings_ = false;
  // The recorded tracks' recordings (0: none), by ID.
  std::vector<std::pair<std::int64_t, std::uint64_t>> recording_of_id_;
  // The recordings of the files met, with how many files hold each; the
  // track each file is by its recording (EveryFileMet).
  std::unordered_map<std::uint64_t, std::size_t> files_of_recording_;
  std::unordered_map<std::uint64_t, std::int64_t> track_of_recording_;
  std::unordered_set<std::int64_t> paired_ids_;  // the tracks of track_of_recording_
  // The sound files of the tracks whose recordings are not known (a record
  // kept before they were), where the record and the path decide.
  std::unordered_set<std::string> unrecorded_paths_;
  std::optional<TrackFileWriter> files_;
  std::unordered_map<std::int64_t, AlbumTracks*> album_of_id_;  // the first album of each track (stable: a node map)
};

// The genre of the first download-table row of that artist, album and song;
// "" when there is none. Failures are logged ("Get ID3 Genre Error:").
std::string GetID3Genre(Logger& log, db::Database& db, std::string_view artist, std::string_view album,
                        std::string_view song);

}  // namespace kvo::maintenance
