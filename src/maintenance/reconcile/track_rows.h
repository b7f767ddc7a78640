#pragma once

// The Tracks rows of one album folder or flat group of the folder
// reconciliation, once FileRows (file_rows.h) found the row each file is: a
// file of a row follows it (the row takes the file's path, album and title
// taken from the file name, its history kept), a file with no row gets one,
// with the track number and length of its tag. Each file is recorded for its
// row (track_files.h). Then the album's tracks are numbered 1 to n: files in
// the order of their modification dates, a valid number not taken by an older
// file stays (a found row's stored number, a new row's tag number), every
// other row gets the lowest free number. Numbers left without a file are
// reported. Rows are held by their place in the index, never by a pointer: a
// row added for one file (an older file met first) leaves the others' places
// as they were.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/folders/music_folder_listing.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/read_ahead/track_files.h"
#include "maintenance/reconcile/file_rows.h"
#include "maintenance/reconcile/reconcile_tag.h"
#include "platform/db/statement.h"

namespace kvo::maintenance {

class BatchedTransaction;
class LibraryForm;
class ReconcileMarks;
struct PhaseState;
struct MovedFile;

// The sound file of a row found for the file `path` in another letter case:
// the path, after the computer's name that stood before the old path.
std::string InOtherLetterCase(std::string_view sound_file, std::string_view path);

// The whole-number seconds of the "Length='...'" text in a tag comment, when
// it is there, closed and a number that fits 16 bits; else -1.
int LengthInComment(std::string_view comment);

class TrackRows {
 public:
  TrackRows(LibraryForm& form, PhaseState& shared, OwnLibraryIndex& index, BatchedTransaction& batch);

  // The files of `files` (an album's .mp3 files) that get a track row: those
  // that have one, and those whose tag can be read (the others are logged
  // and left out). `complete` becomes false when a file could not be read,
  // so that its row cannot be told from a row without a file.
  std::vector<AlbumFile> Admit(std::vector<AlbumFile> files, bool& complete);

  // `files`: the admitted files (any order) of the album folder or group
  // `folder` (FileRows' number of it), their rows found; `file_count`: the
  // number of valid track numbers. Failures are logged ("ProcessTracks") and
  // the next statement runs. Returns false when a file could not be read.
  bool ProcessTracks(std::string_view artist, std::string_view album, std::string_view cdjid,
                     std::vector<AlbumFile> files, int file_count, std::size_t folder);

 private:
  struct Placed {
    std::int64_t id = 0;
    std::int64_t track = 0;
    bool placed = false;
    bool complete = true;
  };
  // Records the file for the row (written only when it differs from the record).
  void Record(TrackAt row, const AlbumFile& file);
  // Attaches the file's row to the album, or adds one.
  Placed Place(const AlbumFile& file, std::string_view artist, std::string_view album, std::string_view cdjid,
               int file_count, std::size_t folder);
  // Sets the track's number (written only when the stored one differs);
  // false when the database has no such row.
  bool SetTrack(std::int64_t id, std::int64_t track);

  LibraryForm& form_;
  ReconcileMarks& marks_;
  MusicFolderScan& scan_;
  std::vector<MovedFile>& moved_;
  OwnLibraryIndex& index_;
  BatchedTransaction& batch_;
  db::Statement insert_;
  db::Statement attach_;
  db::Statement move_;
  db::Statement set_track_;
  TrackFileWriter files_;
  std::string now_;  // DateAdded of the rows added for the current album
};

}  // namespace kvo::maintenance
