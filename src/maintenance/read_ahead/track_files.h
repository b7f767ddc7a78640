#pragma once

// Which music file each own track's row stood for when a reconcile run last
// saw it: the file's recording (id3/recording.h: the song itself), its
// device, inode and time of birth, size, modification time and a hash of its
// 128 tag bytes. A song is its recording: the next run gives a file the row
// of the recording it holds, wherever it lies and whatever its tag says
// (MayBeSong), and reads a file's recording again only when the record does
// not know the file as it is (RecordingKnown). Where the recording cannot
// decide (copies of one recording, a record kept before recordings were), the
// file is known by its device and inode (IsRecordedFile), or, moved to
// another disk, by its size and tag. The record lies in the library database
// beside the rows it speaks for (table TrackFiles, one row a track under the
// track's ID, made when a first file is recorded; a table of an earlier
// build gains the column of the recording when first written); the tables
// the other programs read are not changed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "maintenance/folders/music_folder_listing.h"
#include "platform/db/statement.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

struct TrackFile {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t born_ns = 0;     // when the file was made (nanoseconds since the epoch); 0: not known
  std::uint64_t tag = 0;        // TagHash of the trailer; 0 when the file had no tag naming a title
  std::uint64_t recording = 0;  // the audio it holds (ReadRecording); 0: not known
  bool operator==(const TrackFile&) const = default;
};

// The file as a walk listed it (its tag and recording not read: 0).
TrackFile FoundFile(const ListedFile& file) noexcept;

// A hash of a file's 128 tag bytes (never 0); 0 when they are no ID3v1 tag
// or one without a title.
std::uint64_t TagHash(std::string_view trailer) noexcept;

// True when `file` (as found now) is the file `recorded`: the same device
// and inode, and, since a deleted file's inode is given to a file made later,
// the same time of birth. Where that is not known (on either side) the same
// size and modification time are not enough, as a new song of one length
// written at one time may take a deleted one's inode: the same tag naming a
// title too (`file.tag`, which the caller reads when TagNeeded).
bool IsRecordedFile(const TrackFile& file, const TrackFile& recorded) noexcept;
// True when IsRecordedFile needs the tag of `file` to tell it from `recorded`.
bool TagNeeded(const TrackFile& file, const TrackFile& recorded) noexcept;

// True when the record that IsRecordedFile fits to `file` gives way to the
// record of the row whose sound file is the file's path (`path_record`, of
// another row): where no time of birth tells, a device and inode are only a
// number, which a restore onto a fresh disk may give two files the other way
// round; a path whose own record holds the file's size, time and tag (a
// title) outweighs it.
bool GivesWayToPath(const TrackFile& file, const TrackFile& recorded, const TrackFile& path_record) noexcept;

// True when the record `recorded`, of a row whose sound file is
// `recorded_path`, is of the file `file` (found at `path`, its tag read) as it
// is now: the same size and modification time, and the same file by its
// time of birth, or at the same path with the same tag. The file's recording
// is then the one recorded, not read again: an unchanged file, and a file
// renamed or moved (its time of birth known), reads no audio.
bool RecordingKnown(const TrackFile& file, std::string_view path, const TrackFile& recorded,
                    std::string_view recorded_path) noexcept;

// True when a file may be the song of a row by a road other than its
// recording: either recording is not known, they are the same, or the
// file's tag (its 128 trailer bytes, "" when it has none) names the row's
// song, its title and artist (a new rip of it, another recording). A file
// that holds another recording than the row's is another song.
bool MayBeSong(std::uint64_t file_recording, std::string_view trailer, std::uint64_t row_recording,
               std::string_view title, std::string_view artist);

// Which row each recording is, when one: a recording that one row holds and
// one file (of those no other road gave a row yet) gives that file the row;
// copies (a recording of two rows, or of two files) are left to the record
// and the path. Rows and files are named by the caller's numbers; a
// recording 0 (not known) pairs nothing.
class RecordingPairs {
 public:
  void AddRow(std::uint64_t recording, std::size_t row);
  void AddFile(std::uint64_t recording, std::size_t file);
  // Each file whose recording one row holds and no other file, with that row, by file.
  std::vector<std::pair<std::size_t, std::size_t>> Pairs() const;

 private:
  struct Of {
    std::vector<std::size_t> rows;
    std::vector<std::size_t> files;
  };
  std::unordered_map<std::uint64_t, Of> by_recording_;
};

// A track's record.
struct TrackFileRow {
  std::int64_t id = 0;  // the track's
  TrackFile file;
};

// The records in ID order; none when the table is missing. Throws DbError.
std::vector<TrackFileRow> ReadTrackFiles(db::Database& db);

// True when a record holds a recording: else each file's is to be read.
bool HoldsRecordings(const std::vector<TrackFileRow>& records) noexcept;

// Writes records on the run's connection, inside the caller's transaction.
class TrackFileWriter {
 public:
  explicit TrackFileWriter(db::Database& db) : db_(db) {}

  // Records the track's file in place of what was recorded. Throws DbError.
  void Write(std::int64_t track_id, const TrackFile& file);
  // Forgets the records of tracks that are no longer in table Tracks. Throws DbError.
  void ForgetGoneTracks();

 private:
  db::Database& db_;
  std::optional<db::Statement> write_;  // prepared once the table is there
};

}  // namespace kvo::maintenance
