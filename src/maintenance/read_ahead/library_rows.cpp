#include "maintenance/read_ahead/library_rows.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string_view>

#include "common/text.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::maintenance {
namespace {

std::optional<std::string> TextOf(const db::Statement& row, int column) {
  if (row.IsNull(column)) return std::nullopt;
  return std::string(row.GetTextView(column));
}

IntColumn IntOf(const db::Statement& row, int column) {
  return row.IsNull(column) ? IntColumn{} : IntColumn{false, row.GetInt(column)};
}

// The table's columns by name, as the SQL of a read names them: a column the
// table lacks reads as null (a library made by another program may lack a
// column no phase of the run asks for). Of a table that is not there every
// column is named, and the read fails naming the table.
class Columns {
 public:
  Columns(db::Database& db, std::string_view table) {
    for (const db::ColumnInfo& column : db.Columns(table)) names_.push_back(column.name);
  }
  std::string operator()(std::string_view name) const {
    if (names_.empty()) return std::string(name);
    for (const std::string& column : names_) {
      if (EqualsNoCase(column, name)) return std::string(name);
    }
    return "NULL";
  }

 private:
  std::vector<std::string> names_;
};

// The number of rows of the table, for the room of its reading; 0 when they
// cannot be counted (the reading reports its own failure).
std::size_t RowCount(db::Database& db, const char* table) noexcept {
  try {
    return static_cast<std::size_t>(
        db.ExecuteScalar("SELECT count(*) FROM " + db::QuoteName(table)).value_or(db::Value(0)).AsInt());
  } catch (const std::exception&) {
    return 0;
  }
}

std::vector<AlbumRow> ReadAlbums(db::Database& db) {
  return db::Doing("read table Albums", [&] {
    std::vector<AlbumRow> rows;
    const Columns c(db, "Albums");
    db::Statement read = db.Prepare("SELECT ID, " + c("CDJID") + ", typeof(" + c("CDJID") + ") = 'blob', " + c("Title") +
                                    ", " + c("Artist") + ", " + c("Tracks") + ", " + c("Player") +
                                    " = 1001 FROM Albums ORDER BY ID");
    rows.reserve(RowCount(db, "Albums"));
    while (read.Step()) {
      rows.push_back({read.GetInt(0), TextOf(read, 1), read.GetInt(2) != 0, TextOf(read, 3), TextOf(read, 4),
                      IntOf(read, 5), read.GetInt(6) != 0});
    }
    return rows;
  });
}

std::vector<TrackRow> ReadTracks(db::Database& db) {
  return db::Doing("read table Tracks", [&] {
    std::vector<TrackRow> rows;
    const Columns c(db, "Tracks");
    db::Statement read = db.Prepare("SELECT ID, " + c("CDJID") + ", typeof(" + c("CDJID") + ") = 'blob', " + c("Title") +
                                    ", " + c("Artist") + ", " + c("SoundFile") + ", " + c("SoundFile") + " IS NULL OR " +
                                    c("SoundFile") + " = '', " + c("Track") + ", " + c("Minutes") + ", " + c("Seconds") +
                                    ", " + c("Track") + " = 0 FROM Tracks ORDER BY ID");
    rows.reserve(RowCount(db, "Tracks"));
    while (read.Step()) {
      rows.push_back({read.GetInt(0), TextOf(read, 1), read.GetInt(2) != 0, TextOf(read, 3), TextOf(read, 4),
                      TextOf(read, 5), read.GetInt(6) != 0, IntOf(read, 7), IntOf(read, 8), IntOf(read, 9),
                      read.GetValue(7), read.GetInt(10) != 0});
    }
    return rows;
  });
}

std::vector<DownloadRow> ReadDownloads(db::Database& db) {
  return db::Doing("read table Spinner", [&] {
    std::vector<DownloadRow> rows;
    const Columns c(db, "Spinner");
    db::Statement read = db.Prepare("SELECT ID, " + c("Filename") + ", " + c("Artist") + ", " + c("Album") + ", " +
                                    c("Song") + ", " + c("Genre") + ", " + c("Playcount") + ", " + c("Exclude") +
                                    ", " + c("Length") + " FROM Spinner ORDER BY ID");
    rows.reserve(RowCount(db, "Spinner"));
    while (read.Step()) {
      rows.push_back({read.GetInt(0), TextOf(read, 1), TextOf(read, 2), TextOf(read, 3), TextOf(read, 4),
                      TextOf(read, 5), IntOf(read, 6), IntOf(read, 7), IntOf(read, 8)});
    }
    return rows;
  });
}

// True when each of the table's `columns` keeps a text written to it as that
// text: its type gives it text affinity (or none), not a numeric one that
// could store "1.50" as 1.5.
bool KeepsText(db::Database& db, std::string_view table, std::initializer_list<std::string_view> columns) {
  const std::vector<db::ColumnInfo> declared = db.Columns(table);
  for (const std::string_view name : columns) {
    const auto column = std::find_if(declared.begin(), declared.end(),
                                     [&](const db::ColumnInfo& info) { return EqualsNoCase(info.name, name); });
    if (column == declared.end()) return false;
    const std::string type = ToUpperAscii(column->declared_type);
    const bool text = type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
                      type.find("TEXT") != std::string::npos;
    const bool none = type.empty() || type.find("BLOB") != std::string::npos;
    if (type.find("INT") != std::string::npos || !(text || none)) return false;
  }
  return true;
}

// The table's rows, read again when the stamp of its reading is not the one
// now.
template <class Table, class Stamp, class Row>
const std::vector<Row>& Current(Table& table, const Stamp& now, std::vector<Row> (*read)(db::Database&),
                                db::Database& db) {
  if (table.stamp != now) {
    table.stamp.reset();
    table.rows = std::make_shared<std::vector<Row>>(read(db));
    table.stamp = now;
    ++table.readings;
  }
  return *table.rows;
}

}  // namespace

LibraryRows::Stamp LibraryRows::StampOf(db::Database& db, const char* table) {
  db.CountWrites(table);
  return {db.Writes(table), db.ExecuteScalar("PRAGMA data_version").value_or(db::Value(0)).AsInt()};
}

const std::vector<AlbumRow>& LibraryRows::Albums(db::Database& db) {
  return Current(albums_, StampOf(db, "Albums"), &ReadAlbums, db);
}

template <class Row>
void LibraryRows::ReadAhead(Ahead<Row>& ahead, db::Database& db, const char* table, const std::filesystem::path& path,
                            std::vector<Row> (*read)(db::Database&)) noexcept {
  try {
    ahead.stamp = StampOf(db, table);
    ahead.rows = std::async(std::launch::async, [path, read] {
      db::Database reader = db::Database::Open(path, db::OpenMode::kReadOnly);
      return read(reader);
    });
  } catch (const std::exception&) {
    // Read when asked for.
  }
}

template <class Row>
void LibraryRows::Finish(Ahead<Row>& ahead, Table<Row>& into, db::Database& db, const char* table) noexcept {
  if (!ahead.rows.valid()) return;
  try {
    std::vector<Row> rows = ahead.rows.get();
    // The reading began after the stamp was taken and ended before this
    // one: the same stamp means no commit of another connection and no row
    // of this one's came between, so the rows are the table's now.
    const Stamp now = StampOf(db, table);
    if (now == ahead.stamp) {
      into.rows = std::make_shared<std::vector<Row>>(std::move(rows));
      into.stamp = now;
      ++into.readings;
    }
  } catch (const std::exception&) {
    // Read when asked for; a failure is reported by that reading.
  }
}

void LibraryRows::ReadTracksAhead(db::Database& db, const std::filesystem::path& path) noexcept {
  FinishReadingAhead(db);
  ReadAhead(tracks_ahead_, db, "Tracks", path, &ReadTracks);
  ReadAhead(track_files_ahead_, db, "TrackFiles", path, &ReadTrackFiles);
}

void LibraryRows::FinishReadingAhead(db::Database& db) noexcept {
  Finish(tracks_ahead_, tracks_, db, "Tracks");
  Finish(track_files_ahead_, track_files_, db, "TrackFiles");
}

const std::vector<TrackRow>& LibraryRows::Tracks(db::Database& db) {
  FinishReadingAhead(db);
  return Current(tracks_, StampOf(db, "Tracks"), &ReadTracks, db);
}

const std::vector<TrackFileRow>& LibraryRows::TrackFiles(db::Database& db) {
  FinishReadingAhead(db);
  return Current(track_files_, StampOf(db, "TrackFiles"), &ReadTrackFiles, db);
}

std::shared_ptr<const std::vector<AlbumRow>> LibraryRows::SharedAlbums(db::Database& db) {
  Albums(db);
  return albums_.rows;
}

std::shared_ptr<const std::vector<TrackRow>> LibraryRows::SharedTracks(db::Database& db) {
  Tracks(db);
  return tracks_.rows;
}

const std::vector<DownloadRow>& LibraryRows::Downloads(db::Database& db) {
  return Current(downloads_, StampOf(db, "Spinner"), &ReadDownloads, db);
}

std::shared_ptr<const std::vector<DownloadRow>> LibraryRows::SharedDownloads(db::Database& db) {
  Downloads(db);
  return downloads_.rows;
}

void LibraryRows::AddedDownloads(db::Database& db, std::vector<DownloadRow> added) noexcept {
  if (!downloads_.stamp) return;
  try {
    Stamp expected = *downloads_.stamp;
    expected.writes += added.size();
    if (StampOf(db, "Spinner") == expected) {
      if (added.empty()) return;
      if (KeepsText(db, "Spinner", {"Filename", "Artist", "Album", "Song", "Genre"})) {
        // The table gives a new row an ID above every ID it holds: the rows
        // added hold the IDs above the last one read, in the order written;
        // when they are as many as the IDs from the least to the greatest of
        // them, they hold those IDs one by one.
        db::Statement ids = db.Prepare("SELECT count(*), min(ID), max(ID) FROM Spinner WHERE ID > ?");
        const std::vector<DownloadRow>& read = *downloads_.rows;
        ids.BindAll(read.empty() ? std::numeric_limits<std::int64_t>::min() : read.back().id);
        if (ids.Step() && ids.GetInt(0) == static_cast<std::int64_t>(added.size()) &&
            static_cast<std::uint64_t>(ids.GetInt(2)) - static_cast<std::uint64_t>(ids.GetInt(1)) + 1 ==
                added.size()) {
          std::int64_t id = ids.GetInt(1);
          for (DownloadRow& row : added) row.id = id++;
          // A reading someone keeps stays as it was read.
          if (downloads_.rows.use_count() > 1) {
            downloads_.rows = std::make_shared<std::vector<DownloadRow>>(*downloads_.rows);
          }
          std::vector<DownloadRow>& rows = *downloads_.rows;
          if (rows.empty()) {
            rows = std::move(added);
          } else {
            rows.insert(rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
          }
          downloads_.stamp = expected;
          return;
        }
      }
    }
  } catch (const std::exception&) {
    // Read again when asked for.
  }
  downloads_.stamp.reset();
  downloads_.rows->clear();
}

void LibraryRows::Clear() noexcept {
  if (tracks_ahead_.rows.valid()) tracks_ahead_.rows.wait();
  if (track_files_ahead_.rows.valid()) track_files_ahead_.rows.wait();
  tracks_ahead_ = {};
  track_files_ahead_ = {};
  albums_ = {};
  tracks_ = {};
  downloads_ = {};
  track_files_ = {};
}

}  // namespace kvo::maintenance
