#pragma once

// The Tracks rows of one album found by the folder reconciliation: each
// .mp3 file's row is found among the own albums' tracks by its sound file,
// or it takes a vacant row (whose file is gone, is this file by another path
// or lies outside the library) that is this file: the same file renamed in
// letter case, the file recorded for the row at the last run (its device and
// inode), a file of the row's album and title (moved or copied), or a file of
// the recorded size and tag; the row follows it with its history. A file
// with no row gets one, with the track number and length of its tag. Each
// file is recorded for its row (track_files.h). The row is attached to the
// album with the title taken from the file name; then the album's tracks are
// numbered 1 to n: files in the order of their modification dates, a valid
// number not taken by an older file stays (a found row's stored number, a
// new row's tag number), every other row gets the lowest free number.
// Numbers left without a file are reported.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/folders/music_folder_listing.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/read_ahead/track_files.h"
#include "maintenance/reconcile/reconcile_tag.h"
#include "platform/db/statement.h"

namespace kvo::maintenance {

class BatchedTransaction;
class LibraryForm;
class ReconcileMarks;
struct PhaseState;
class OwnLibraryIndex;
struct MovedFile;
struct OwnTrack;

// The title a file's path gives: the file name after its first " - " (flat
// layout: after its last "_"), or the whole file name, with every ".mp3"
// (exact case) removed. Only the file name counts, never a folder's name.
std::string GetTrackName(std::string_view path, bool flat_structure);

// The sound file of a row found for the file `path` in another letter case:
// the path, after the computer's name that stood before the old path.
std::string InOtherLetterCase(std::string_view sound_file, std::string_view path);

// The file as the walk found it, for its record (without its tag).
TrackFile FoundFile(const ListedFile& file);

// The whole-number seconds of the "Length='...'" text in a tag comment, when
// it is there, closed and a number that fits 16 bits; else -1.
int LengthInComment(std::string_view comment);

class TrackRows {
 public:
  TrackRows(LibraryForm& form, PhaseState& shared, OwnLibraryIndex& index, BatchedTransaction& batch);

  // A music file of an album, with its tag when it was read, and its row once found.
  struct AlbumFile {
    ListedFile file;
    std::optional<FileTag> tag;
    OwnTrack* row = nullptr;
    bool by_sound_file = false;  // the row's sound file is the file's path (maybe in another letter case)
  };

  // The files of `files` (an album's .mp3 files) that get a track row: those
  // that have one (found by their sound file), and those whose tag can be
  // read (the others are logged and left out). `complete` becomes false when
  // a file could not be read, so that its row cannot be told from a row
  // without a file.
  std::vector<AlbumFile> Admit(std::vector<ListedFile> files, bool& complete);

  // Finds the row of each file that Admit found none for (as above), the
  // rows of the album `cdjid` (none: "") for a file of its album and title;
  // each row found is taken.
  void FindRows(std::vector<AlbumFile>& files, std::string_view cdjid);

  // `files`: the album's admitted files (any order), their rows found;
  // `file_count`: the number
  // of valid track numbers. Failures are logged ("ProcessTracks") and the
  // next statement runs. Returns false when a file could not be read.
  bool ProcessTracks(std::string_view artist, std::string_view album, std::string_view cdjid,
                     std::vector<AlbumFile> files, int file_count);

 private:
  struct Placed {
    std::int64_t id = 0;
    std::int64_t track = 0;
    bool placed = false;
    bool complete = true;
  };
  // Records the file for the row (written only when it differs from the record).
  void Record(OwnTrack& row, const ListedFile& file);
  // Attaches the file's row to the album, or adds one.
  Placed Place(const AlbumFile& file, std::string_view artist, std::string_view album, std::string_view cdjid,
               int file_count);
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
