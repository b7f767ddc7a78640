#pragma once

// Which own track row each music file of the folder reconciliation's walk
// is: one order for a file's history, the song itself before its file, the
// file before its name.
//   0. The row of the recording the file holds (track_files.h), wherever the
//      walk meets it, whatever its record or tag, where one row and one file
//      hold that recording. A recording of two rows or two files (copies) is
//      left to the roads below; once they decided, what is left of it may
//      pair one row and one file again.
//   1. The row whose recorded file (its device and inode, with its time of
//      birth, or where that is not known its size, time and tag: track_files.h)
//      the file is, wherever the walk meets it; where no time of birth tells,
//      not against the row of its path whose record holds its size, time
//      and tag (the device and inode are then only a number: GivesWayToPath).
//      A record that fits no file of the walk is stale: its row is left to
//      the roads below, as any row without a record.
//   2. For a file no record knows: the row of its path (its sound file, after
//      a computer's name too; in other letter case while vacant), unless the
//      row's own recorded file is met elsewhere: a folder or file that took
//      over the name of one moved away leaves the moved one its row.
//   3. A vacant row whose recorded file had the file's size and tag (a copy,
//      on another disk).
//   4. Once its album is found: a vacant row of that album and title.
// No road from 1 on gives a file a row of another recording than its own,
// unless the file's tag names the row's song (a new rip of it at its path):
// a file that holds another song is another song, with a row of its own
// (MayBeSong). A row whose recording no file of the walk holds is vacant:
// its song left the library.
// An album whose files all left its folder for one other folder, each keeping
// its title and track number, none of them known by a record (a tag
// editor renamed the folder and the album or artist field of every file, by
// writing new files or where no time of birth tells them) is that folder's
// (AlbumByTracks): its rows are then found by the fourth road.
// Where rows fit a file equally (after the one of the same path, then of the
// same name, at the first road, or the same folder and file name at the
// third), no row is guessed: the file gets a new row, and a note names the
// rows passed by; so is an album that fits two folders, or a folder two
// albums. The roads 0 to 3, and the albums by their tracks, are taken for the
// whole walk before any album is, so that no walk order decides.
// The recording of a file is the one its record holds while the record knows
// the file as it is (RecordingKnown); the others are read, on a few threads.
// Single-threaded.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/folders/music_folder_listing.h"
#include "maintenance/reconcile/own_library_index.h"
#include "maintenance/reconcile/reconcile_tag.h"

namespace kvo::maintenance {

class Logger;
class MusicFolderScan;

// The title a file's path gives: the file name after its first " - " (flat
// layout: after its last "_"), or the whole file name, with every ".mp3"
// (exact case) removed. Only the file name counts, never a folder's name.
std::string GetTrackName(std::string_view path, bool flat_structure);

// A music file of an album folder or flat group, with its tag once read, and its row once found.
struct AlbumFile {
  ListedFile file;
  std::optional<FileTag> tag{};
  TrackAt row = kNoPlace;
  std::uint64_t recording = 0;      // the audio it holds (0: not known)
  bool recording_recorded = false;  // a record knows the file as it is (RecordingKnown)
  bool by_sound_file = false;       // the row's sound file is the file's path (maybe in another letter case)
  bool no_guess = false;            // rows fit it equally: it gets a row of its own
};

// An album folder or flat group of the walk, its music files in listing order.
struct WalkedAlbum {
  std::string artist;
  std::string title;
  std::vector<AlbumFile> files;
  AlbumAt by_tracks = kNoPlace;  // the album whose files all came here (FileRows::AlbumByTracks)
};

class FileRows {
 public:
  // `flat_structure`: titles are taken from the flat layout's file names (GetTrackName).
  FileRows(Logger& log, MusicFolderScan& scan, OwnLibraryIndex& index, bool flat_structure)
      : log_(log), scan_(scan), index_(index), flat_structure_(flat_structure) {}

  // Roads 1 to 3 for every file of the walk; each row found is taken, by
  // the album folder or group of its file (its place in `albums`). Then the
  // albums that came whole to a folder by their tracks (WalkedAlbum::by_tracks).
  void FindRows(std::vector<WalkedAlbum>& albums);
  // Road 4 for the files of `albums[at]` still without a row: `album` is its
  // album (kNoPlace: a new one, which has no row to give).
  void FindByTitle(std::vector<WalkedAlbum>& albums, std::size_t at, AlbumAt album);

 private:
  struct FileAt {
    std::size_t album;
    std::size_t file;
  };
  AlbumFile& Of(std::vector<WalkedAlbum>& albums, FileAt at) { return albums[at.album].files[at.file]; }
  // The recording of every file: the one of a record that knows it as it is, else read.
  void ReadRecordings(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& all);
  // The recording a record knows the file by (RecordingKnown), or 0.
  std::uint64_t KnownRecording(const ListedFile& file);
  // Road 0: the files and rows a recording pairs. `first`: before the other
  // roads, for the files no record knows as they are (the others go where
  // their records say, by the same recording), among every file of the
  // walk; else among the files and rows the other roads left.
  void ByRecording(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& all, bool first);
  // True when the file may be the row's song by a road other than its recording (MayBeSong).
  bool MayTake(const AlbumFile& file, TrackAt row);
  void ByRecord(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& all);
  // True when the row's record, which fits the file `found` (met as `names`),
  // gives way to the record of a row of one of its paths (GivesWayToPath).
  bool PathOutweighs(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& names, const TrackFile& found,
                     TrackAt row);
  void ByPath(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& all);
  void ByContent(std::vector<WalkedAlbum>& albums, const std::vector<FileAt>& all);
  // The album each folder's files without a row came whole from: an own album
  // no file took, whose tracks are all vacant, whose names no folder of the
  // walk bears, whose tracks those files are, one each, by their titles
  // (from their names) and their tags' track numbers; one album to one folder.
  void AlbumByTracks(std::vector<WalkedAlbum>& albums);
  // True when the files without a row (of one folder) are the album's
  // tracks, one each, and no other file is among them.
  bool CameFrom(std::vector<AlbumFile>& files, AlbumAt album);
  // The track number of the file's tag (ID3v1.1), or nothing.
  std::optional<std::int64_t> TagTrack(const ListedFile& file);
  // A rule by which a row fits a file better than the others.
  using Fits = bool (*)(const OwnTrack& row, const ListedFile& file);
  // Gives `rows` to `files` (all fit alike): a file to the one row that fits
  // it by a rule that fits it no other file, in the rules' order; a last
  // file to a last row; the files left with rows left get none, noted (`why`
  // says how they fit).
  void Share(std::vector<WalkedAlbum>& albums, std::vector<FileAt> files, std::vector<TrackAt> rows,
             std::initializer_list<Fits> rules, std::string_view why);
  void Take(AlbumFile& file, TrackAt row, std::size_t album, bool by_sound_file);
  // Notes that the rows fit the file equally: it gets a new row.
  void NoGuess(AlbumFile& file, const std::vector<TrackAt>& rows, std::string_view why);
  // TagHash of the file's trailer; 0 when it cannot be read.
  std::uint64_t TagOf(const ListedFile& file);
  // The file's trailer; "" when it has none or cannot be read.
  std::string_view TrailerOf(const ListedFile& file);

  Logger& log_;
  MusicFolderScan& scan_;
  OwnLibraryIndex& index_;
  bool flat_structure_;
  std::vector<std::uint64_t> walked_;  // the recordings of the files of the walk, sorted
};

}  // namespace kvo::maintenance
