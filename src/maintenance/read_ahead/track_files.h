#pragma once

// Which music file each own track's row stood for when a reconcile run last
// saw it: the file's device, inode and time of birth, size, modification time
// and a hash of its 128 tag bytes. The next run knows the file again under
// another name (its album or artist folder renamed, moved within the
// library) by its device and inode (IsRecordedFile), or, moved to another
// disk, by its size and tag. The record lies in the library database beside
// the rows it speaks for (table TrackFiles, one row a track under the
// track's ID, made when a first file is recorded); the tables the other
// programs read are not changed.

#include <cstdint>
#include <optional>
#include <string_view>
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
  std::int64_t born_ns = 0;  // when the file was made (nanoseconds since the epoch); 0: not known
  std::uint64_t tag = 0;     // TagHash of the trailer; 0 when the file had no tag naming a title
  bool operator==(const TrackFile&) const = default;
};

// The file as a walk listed it (its tag not read: 0).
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

// A track's record.
struct TrackFileRow {
  std::int64_t id = 0;  // the track's
  TrackFile file;
};

// The records in ID order; none when the table is missing. Throws DbError.
std::vector<TrackFileRow> ReadTrackFiles(db::Database& db);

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
