#pragma once

// The library's albums and tracks, and the download table, as the phases of
// one run read them, each table read once a run: a phase that reads a whole table takes its rows
// from here, and the table is read again only when it was written since, by
// this connection (Database::CountWrites) or by another program
// (ChangeStamp's version). The columns are kept as the phases read them: text
// as SQLite gives it, null kept apart; whole numbers as SQLite converts them,
// null kept apart; the comparisons the phases made in SQL, made in SQL.
//
// Used from the run's thread; the one reading made on a thread of its own
// (ReadTracksAhead) is handed to it when it asks. The rows a call returns
// stay valid until the next call for the same table.

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "maintenance/read_ahead/track_files.h"
#include "platform/db/value.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

// A whole-number column: null, or SQLite's conversion of its value.
struct IntColumn {
  bool null = true;
  std::int64_t value = 0;
};

struct AlbumRow {
  std::int64_t id = 0;
  std::optional<std::string> cdjid;
  bool cdjid_blob = false;  // typeof(CDJID) = 'blob'
  std::optional<std::string> title, artist;
  IntColumn tracks;
  bool own = false;  // Player = 1001
};

struct TrackRow {
  std::int64_t id = 0;
  std::optional<std::string> cdjid;
  bool cdjid_blob = false;  // typeof(CDJID) = 'blob'
  std::optional<std::string> title, artist, sound_file;
  bool no_sound_file = false;  // SoundFile IS NULL OR SoundFile = ''
  IntColumn track, minutes, seconds;
  db::Value stored_track;   // Track as stored
  bool unnumbered = false;  // Track = 0
};

// A row of the download table (Spinner).
struct DownloadRow {
  std::int64_t id = 0;
  std::optional<std::string> filename, artist, album, song, genre;
  IntColumn playcount, exclude, length;
};

class LibraryRows {
 public:
  // Every album, every track, or every download row, in ID order: read now
  // when the table was written since it was last read (or never was).
  // Throws DbError.
  const std::vector<AlbumRow>& Albums(db::Database& db);
  const std::vector<TrackRow>& Tracks(db::Database& db);
  const std::vector<DownloadRow>& Downloads(db::Database& db);
  // The record of the tracks' files (track_files.h), in ID order.
  const std::vector<TrackFileRow>& TrackFiles(db::Database& db);
  // The same readings of the albums and the tracks, kept by the caller for as
  // long as it needs them (a later reading does not change them).
  std::shared_ptr<const std::vector<AlbumRow>> SharedAlbums(db::Database& db);
  std::shared_ptr<const std::vector<TrackRow>> SharedTracks(db::Database& db);
  std::shared_ptr<const std::vector<DownloadRow>> SharedDownloads(db::Database& db);

  // Starts reading the tracks, and the record of their files, each on a
  // thread over a connection of its own to `path` (the file `db` has open,
  // for reading only). The next Tracks() or TrackFiles() (or
  // FinishReadingAhead()) takes that reading when neither `db` nor another
  // program has written the table since this call; otherwise, or when the
  // reading failed, the table is read there as before. The run's connection
  // must not write (the threads' readings hold the file shared) until then.
  // Never throws.
  void ReadTracksAhead(db::Database& db, const std::filesystem::path& path) noexcept;
  // Waits for the tables read ahead and takes or drops them (see above);
  // nothing when none are being read. Never throws.
  void FinishReadingAhead(db::Database& db) noexcept;

  // The rows this connection has just added to the download table, in the
  // order it wrote them, after the reading Downloads() last gave (their IDs
  // are not needed): they join the rows read, each with the ID the table gave
  // it, when nothing else has written the table since and its text columns
  // keep text as it is written. Otherwise the table is read again when next
  // asked for. Never throws.
  void AddedDownloads(db::Database& db, std::vector<DownloadRow> added) noexcept;

  // How many times the albums and the tracks have been read: the same two
  // numbers later mean the rows are the very ones read then.
  std::pair<std::uint64_t, std::uint64_t> Readings() const noexcept { return {albums_.readings, tracks_.readings}; }
  // How many times the download table has been read.
  std::uint64_t DownloadReadings() const noexcept { return downloads_.readings; }

  // Forgets the rows read.
  void Clear() noexcept;

 private:
  struct Stamp {
    std::uint64_t writes = 0;  // the table's rows written by this connection
    std::int64_t version = 0;  // commits of other connections
    bool operator==(const Stamp&) const = default;
  };
  template <class Row>
  struct Table {
    std::shared_ptr<std::vector<Row>> rows = std::make_shared<std::vector<Row>>();
    std::optional<Stamp> stamp;
    std::uint64_t readings = 0;
  };
  // A table being read ahead, and its stamp when the reading began.
  template <class Row>
  struct Ahead {
    std::future<std::vector<Row>> rows;
    Stamp stamp;
  };
  static Stamp StampOf(db::Database& db, const char* table);
  template <class Row>
  static void ReadAhead(Ahead<Row>& ahead, db::Database& db, const char* table, const std::filesystem::path& path,
                        std::vector<Row> (*read)(db::Database&)) noexcept;
  template <class Row>
  static void Finish(Ahead<Row>& ahead, Table<Row>& into, db::Database& db, const char* table) noexcept;

  Table<AlbumRow> albums_;
  Table<TrackRow> tracks_;
  Table<DownloadRow> downloads_;
  Table<TrackFileRow> track_files_;
  Ahead<TrackRow> tracks_ahead_;
  Ahead<TrackFileRow> track_files_ahead_;
};

}  // namespace kvo::maintenance
