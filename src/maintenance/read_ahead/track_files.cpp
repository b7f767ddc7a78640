/*
 * Matches music files found now against the files recorded for tracks, and keeps those records in
 * a database table. ReadTrackFiles loads the records, FoundFile turns a listed file into the same
 * shape, and the comparison functions weigh one against the other without touching disk or
 * database. RecordingPairs matches rows and files by recording alone, and TrackFileWriter stores
 * records for a later read. FoundFile leaves tag and recording at 0, so the caller must fill them
 * in before a comparison that uses them.
 */
#include "maintenance/read_ahead/track_files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "library/library_schema.h"
#include "maintenance/id3/id3_tag.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

constexpr std::string_view kTable = "TrackFiles";
// After ID, the track's: whole numbers of 64 bits, an unsigned value (a device, an inode, a hash) stored as the
// signed one of its bits.
constexpr std::array<library::ColumnDef, 7> kColumns = {
    library::ColumnDef{"Device", library::ColumnType::kInteger},
    library::ColumnDef{"Inode", library::ColumnType::kInteger},
    library::ColumnDef{"Size", library::ColumnType::kInteger},
    library::ColumnDef{"Modified", library::ColumnType::kInteger},
    library::ColumnDef{"Born", library::ColumnType::kInteger},
    library::ColumnDef{"Tag", library::ColumnType::kInteger},
    library::ColumnDef{"Recording", library::ColumnType::kInteger}};

// True when the table has the column of the recording (a table of an earlier build has not).
bool HasRecordingColumn(db::Database& db) {
  db::Statement column =
      db.Prepare("SELECT 1 FROM pragma_table_info('TrackFiles') WHERE name = 'Recording' COLLATE NOCASE");
  return column.Step();
}

// The cast keeps all 64 bits: 18446744073709551615 is stored as -1, and Unstored turns it back.
std::int64_t Stored(std::uint64_t value) { return std::bit_cast<std::int64_t>(value); }
std::uint64_t Unstored(std::int64_t value) { return std::bit_cast<std::uint64_t>(value); }

}  // namespace

TrackFile FoundFile(const ListedFile& file) noexcept {
  return TrackFile{file.device, file.inode, file.size, file.modified_ns, file.born_ns, 0, 0};
}

std::uint64_t TagHash(std::string_view trailer) noexcept {
  // Bytes that name no song (no tag, or a tag without a title) tell nothing:
  // two songs of one length may end in the same silence.
  constexpr auto kTitleAt = static_cast<std::size_t>(kID3Widths[0]);  // after "TAG"
  constexpr auto kTitleSize = static_cast<std::size_t>(kID3Widths[1]);
  // The length check comes first because substr throws past the end, which would end the program
  // in a noexcept function.
  if (trailer.size() < kTitleAt + kTitleSize || !trailer.starts_with("TAG")) return 0;
  const std::string_view title = trailer.substr(kTitleAt, kTitleSize);
  // The explicit length 2 keeps the NUL in the set; without it the literal would end after the
  // space and a title of NULs would count as one.
  if (title.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos) return 0;
  // FNV-1a over the whole trailer, so a change to the artist or genre counts too. The hashes are
  // stored, so another algorithm would stop matching the recorded ones.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : trailer) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  // 0 is kept for "no titled tag", so a hash that comes out as 0 becomes 1.
  return hash == 0 ? 1 : hash;
}

bool RecordingKnown(const TrackFile& file, std::string_view path, const TrackFile& recorded,
                    std::string_view recorded_path) noexcept {
  if (recorded.recording == 0 || file.size != recorded.size || file.modified_ns != recorded.modified_ns) return false;
  // Testing one side for 0 is enough, as the times must also be equal. The path plays no part
  // here, so a renamed file still passes.
  if (file.born_ns != 0 && file.born_ns == recorded.born_ns && file.device == recorded.device &&
      file.inode == recorded.inode) {
    return true;
  }
  // Two tags of 0 count as equal here, unlike in IsRecordedFile: an untagged file is known by its
  // unchanged path, size and time.
  return path == recorded_path && file.tag == recorded.tag;
}

bool MayBeSong(std::uint64_t file_recording, std::string_view trailer, std::uint64_t row_recording,
               std::string_view title, std::string_view artist) {
  // The tag is consulted only when both recordings are known and differ: 5 against 0 passes at
  // once, 5 against 9 needs the tag.
  if (file_recording == 0 || row_recording == 0 || file_recording == row_recording) return true;
  return TagNamesSong(trailer, title, artist);
}

// Skipping 0 keeps unrelated rows of unknown recording from gathering under one key.
void RecordingPairs::AddRow(std::uint64_t recording, std::size_t row) {
  if (recording != 0) by_recording_[recording].rows.push_back(row);
}

void RecordingPairs::AddFile(std::uint64_t recording, std::size_t file) {
  if (recording != 0) by_recording_[recording].files.push_back(file);
}

std::vector<std::pair<std::size_t, std::size_t>> RecordingPairs::Pairs() const {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const auto& [recording, of] : by_recording_) {
    // Row 4 and file 2 under one recording give the pair (2, 4); a further file 7 with that
    // recording makes it ambiguous and gives none.
    if (of.rows.size() == 1 && of.files.size() == 1) pairs.emplace_back(of.files.front(), of.rows.front());
  }
  // The map's order is unspecified; sorting gives the same result for the same input.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

bool TagNeeded(const TrackFile& file, const TrackFile& recorded) noexcept {
  return file.device == recorded.device && file.inode == recorded.inode &&
         (file.born_ns == 0 || recorded.born_ns == 0);
}

bool IsRecordedFile(const TrackFile& file, const TrackFile& recorded) noexcept {
  if (file.device != recorded.device || file.inode != recorded.inode) return false;
  // With both times of birth known, size and modification time are ignored, so a file edited in
  // place is still recognized.
  if (file.born_ns != 0 && recorded.born_ns != 0) return file.born_ns == recorded.born_ns;
  // Without the test for 0, two files lacking a titled tag would match on size and time alone.
  return file.size == recorded.size && file.modified_ns == recorded.modified_ns && recorded.tag != 0 &&
         file.tag == recorded.tag;
}

bool GivesWayToPath(const TrackFile& file, const TrackFile& recorded, const TrackFile& path_record) noexcept {
  if (file.born_ns != 0 && recorded.born_ns != 0) return false;  // a time of birth is more than a number
  // Two known times of birth that differ show that the path now holds another file than the one
  // recorded there.
  if (file.born_ns != 0 && path_record.born_ns != 0 && file.born_ns != path_record.born_ns) return false;
  return file.size == path_record.size && file.modified_ns == path_record.modified_ns && path_record.tag != 0 &&
         file.tag == path_record.tag;
}

std::vector<TrackFileRow> ReadTrackFiles(db::Database& db) {
  std::vector<TrackFileRow> rows;
  if (!db.HasTable(kTable)) return rows;
  // A table of an earlier build knows no recording: each is read at its file's next read.
  db::Statement read = db.Prepare(std::string("SELECT ID, Device, Inode, Size, Modified, Born, Tag, ") +
                                  (HasRecordingColumn(db) ? "Recording" : "0") + " FROM TrackFiles ORDER BY ID");
  while (read.Step()) {
    // The column numbers follow the SELECT above; the literal 0 it uses for a missing Recording
    // keeps position 7 filled.
    rows.push_back({read.GetInt(0), TrackFile{Unstored(read.GetInt(1)), Unstored(read.GetInt(2)),
                                              Unstored(read.GetInt(3)), read.GetInt(4), read.GetInt(5),
                                              Unstored(read.GetInt(6)), Unstored(read.GetInt(7))}});
  }
  return rows;
}

bool HoldsRecordings(const std::vector<TrackFileRow>& records) noexcept {
  return std::any_of(records.begin(), records.end(), [](const TrackFileRow& row) { return row.file.recording != 0; });
}

void TrackFileWriter::Write(std::int64_t track_id, const TrackFile& file) {
  // The table is prepared on the first write only; later calls reuse the statement.
  if (!write_) {
    if (!library::CreateTable(db_, kTable, kColumns) && !HasRecordingColumn(db_)) {
      db_.ExecuteCommand("ALTER TABLE TrackFiles ADD COLUMN Recording " +
                         std::string(library::ColumnDeclaration(library::ColumnType::kInteger)));
    }
    // Prepared after the column is added, since SQLite refuses a statement naming a column that
    // does not exist.
    write_.emplace(db_.Prepare(
        "INSERT OR REPLACE INTO TrackFiles (ID, Device, Inode, Size, Modified, Born, Tag, Recording) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
  }
  // SQLite does not accept new bindings on a statement that has been stepped until it is reset.
  write_->Reset();
  write_->BindAll(track_id, Stored(file.device), Stored(file.inode), Stored(file.size), file.modified_ns,
                  file.born_ns, Stored(file.tag), Stored(file.recording));
  write_->Execute();
}

void TrackFileWriter::ForgetGoneTracks() {
  // With no table there is nothing to forget, and the DELETE would fail.
  if (!db_.HasTable(kTable)) return;
  db_.ExecuteCommand("DELETE FROM TrackFiles WHERE ID NOT IN (SELECT ID FROM Tracks)");
}

}  // namespace kvo::maintenance
