/*
 * Holds the library's schema as constant arrays and builds the database from them.
 * InitLibraryDatabase makes the file first, because the table steps open it with kReadWrite and
 * not kCreate, and then walks kTables in order. CreateTable turns a column list into one SQL
 * statement with the help of ColumnDeclaration. Files and tables that exist are passed over, so
 * the whole step can run at every start.
 */
#include "library/library_schema.h"

#include <array>
#include <filesystem>

#include "common/text.h"
#include "library/genre_seed.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::library {
namespace {

// Short names for the lists below; the unnamed namespace keeps them out of other source files.
constexpr ColumnType T = ColumnType::kText;
constexpr ColumnType M = ColumnType::kMemo;
constexpr ColumnType I = ColumnType::kInteger;
constexpr ColumnType B = ColumnType::kBoolean;
constexpr ColumnType D = ColumnType::kDateTime;

// The count in the array type must change with the list. A count that is too small does not
// compile, but one that is too large adds columns with an empty name. A new column reaches only
// tables created afterwards, since CreateTable leaves an existing one alone.
constexpr std::array<ColumnDef, 30> kAlbums = {{
    {"Title", T},
    {"Artist", T},
    {"Tracks", I},
    {"Minutes", I},
    {"Seconds", I},
    {"Player", I},
    {"Rating1", I},
    {"Rating2", I},
    {"Rating3", I},
    {"Rating4", I},
    {"TimesPlayed", I},
    {"TimePlayed", I},
    {"Position", I},
    {"FrameOffset", I},
    {"Frames", I},
    {"Group", I},
    {"ImageFile", T},
    {"Lyrics", M},
    {"Notes", M},
    {"MemoText", T},
    {"CDJID", T},
    {"SonyID", T},
    {"CDDBID", T},
    {"ExactID", T},
    {"URL", T},
    {"NeverPlay", B},
    {"LocationValid", B},
    {"DateAdded", D},
    {"DateReleased", D},
    {"DateLastPlayed", D},
}};

// Nothing in the schema makes CDJID and Track unique together, so a lookup by the two can meet
// several rows and has to settle for one.
constexpr std::array<ColumnDef, 25> kTracks = {{
    {"CDJID", T},
    {"Track", I},
    {"Title", T},
    {"Artist", T},
    {"Minutes", I},
    {"Seconds", I},
    {"Frames", I},
    {"SoundFile", T},
    {"ImageFile", T},
    {"CDTExt", T},
    {"MemoText", T},
    {"Lyrics", M},
    {"Notes", M},
    {"Keywords", M},
    {"Rating1", I},
    {"Rating2", I},
    {"Rating3", I},
    {"Rating4", I},
    {"Group", I},
    {"TimesPlayed", I},
    {"TimePlayed", I},
    {"NeverPlay", B},
    {"DateAdded", D},
    {"DateReleased", D},
    {"DateLastPlayed", D},
}};

constexpr std::array<ColumnDef, 4> kSpinnerArtist = {{
    {"Artist", T},
    {"ArtistID", T},
    {"ShortBio", T},
    {"LongBio", M},
}};

constexpr std::array<ColumnDef, 8> kPlaylists = {{
    {"FilePath", T},
    {"Filename", T},
    {"Type", T},
    {"DeviceCode", T},
    {"Browser", B},
    {"Device", B},
    {"AutoGenre", B},
    {"AutoArtist", B},
}};

constexpr std::array<ColumnDef, 2> kSpinnerGenre = {{
    {"Genre", T},
    {"GenreID", I},
}};

constexpr std::array<ColumnDef, 12> kSpinner = {{
    {"DownloadTime", D},
    {"Filename", T},
    {"Artist", T},
    {"Album", T},
    {"Song", T},
    {"Playlist", T},
    {"Genre", T},
    {"Length", I},
    {"Playcount", I},
    {"Exclude", B},
    {"Include", B},
    {"AlbumPicker", B},
}};

constexpr std::array<ColumnDef, 7> kSpinnerID3Differences = {{
    {"UpdateTime", D},
    {"Artist", T},
    {"Album", T},
    {"Track", T},
    {"Field", T},
    {"ID3Value", T},
    {"DBValue", T},
}};

// The spans point into the arrays above, which last for the whole run, so the spans and pointers
// given out by LibraryTables and FindLibraryTable stay valid.
constexpr std::array<TableDef, 7> kTables = {{
    {"Albums", kAlbums},
    {"Tracks", kTracks},
    {"SpinnerArtist", kSpinnerArtist},
    {"Playlists", kPlaylists},
    {"SpinnerGenre", kSpinnerGenre},
    {"Spinner", kSpinner},
    {"SpinnerID3Differences", kSpinnerID3Differences},
}};

// Creates one table on a connection of its own; logs a failure with the
// column being added: none while the file is opened and searched, the last
// one once the table is written with all its columns.
void CreateOneTable(std::string_view database_path, const TableDef& table, const LibraryLog& log) {
  std::string_view column;
  try {
    db::Database db = db::Database::Open(std::string(database_path), db::OpenMode::kReadWrite);
    if (db.HasTable(table.name)) return;
    if (!table.columns.empty()) column = table.columns.back().name;
    CreateTable(db, table.name, table.columns);
  } catch (const std::exception& error) {
    // A failure to open the file logs "CreateTable Albums " with nothing after the space; a
    // failure while creating the table logs "CreateTable Albums DateLastPlayed".
    log.Error("CreateTable " + std::string(table.name) + " " + std::string(column), error);
  }
}

}  // namespace

std::span<const TableDef> LibraryTables() noexcept { return kTables; }

const TableDef* FindLibraryTable(std::string_view name) noexcept {
  for (const TableDef& table : kTables) {
    if (EqualsNoCase(table.name, name)) return &table;
  }
  return nullptr;
}

std::string_view ColumnDeclaration(ColumnType type) noexcept {
  switch (type) {
    case ColumnType::kText:
      // The collation belongs to the column, so a plain comparison ignores the case of ASCII
      // letters. FindArtistBiography's "Artist = ?" relies on this.
      return "VARCHAR(255) COLLATE NOCASE";
    case ColumnType::kMemo:
      return "LONGTEXT COLLATE NOCASE";
    case ColumnType::kInteger:
      return "INTEGER";
    case ColumnType::kBoolean:
      return "BOOLEAN NOT NULL DEFAULT 0";
    case ColumnType::kDateTime:
      return "DATETIME";
  }
  // Reached only by a value outside the enumeration, such as a number cast to ColumnType.
  return "TEXT";
}

bool CreateTable(db::Database& db, std::string_view table, std::span<const ColumnDef> columns) {
  if (db.HasTable(table)) return false;
  // ID is written without a comma, so every further column can begin with one and an empty column
  // list still gives a valid statement. SpinnerGenre ends up with ID, then Genre as VARCHAR(255)
  // COLLATE NOCASE, then GenreID as INTEGER.
  std::string sql = "CREATE TABLE " + db::QuoteName(table) + " (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT";
  for (const ColumnDef& column : columns) {
    sql += ", ";
    // The quoting is necessary: Albums and Tracks have a column named Group, which is a reserved
    // word in SQL.
    sql += db::QuoteName(column.name);
    sql += ' ';
    sql += ColumnDeclaration(column.type);
  }
  sql += ")";
  db::Doing("make table " + std::string(table), [&] { db.ExecuteScript(sql); });
  return true;
}

bool CreateLibraryDatabase(std::string_view database_path, const LibraryLog& log) {
  if (database_path.empty()) return true;
  try {
    const std::filesystem::path path{std::string(database_path)};
    std::error_code error;
    // This overload does not throw. A missing file gives false with `error` clear, while a path
    // that cannot be examined gives false with `error` set; the next check keeps the second case
    // from being taken for a missing file.
    if (std::filesystem::exists(path, error)) return true;
    if (error) throw std::filesystem::filesystem_error("cannot look at the database file", path, error);
    db::Database db = db::Database::Open(path, db::OpenMode::kCreate);
    // Write the file's header now, so that the new file is a database even
    // before its first table.
    db.ExecuteScript("PRAGMA user_version = 1");
    log.Line("Created Database Access " + std::string(database_path));
    return true;
  } catch (const std::exception& error) {
    log.Error("CreateLibraryDatabase", error);
    return false;
  }
}

void CreateGenreTable(std::string_view database_path, std::string_view seed_file, const LibraryLog& log) {
  // The dereference relies on kTables having an entry of this name. Renaming the entry means
  // changing the name here and in InitLibraryDatabase as well.
  CreateOneTable(database_path, *FindLibraryTable("SpinnerGenre"), log);
  // CreateOneTable keeps its failure to itself, so seeding is tried in any case. Without the
  // table, the count in SeedGenreTable throws and a second failure is logged.
  try {
    db::Database db = db::Database::Open(std::string(database_path), db::OpenMode::kReadWrite);
    SeedGenreTable(db, seed_file, log);
  } catch (const std::exception& error) {
    log.Error("CreateGenreTable", error);
  }
}

bool InitLibraryDatabase(std::string_view database_path, std::string_view seed_file, const LibraryLog& log) noexcept {
  try {
    if (!CreateLibraryDatabase(database_path, log)) return false;
    for (const TableDef& table : kTables) {
      if (table.name == "SpinnerGenre")
        CreateGenreTable(database_path, seed_file, log);
      else
        CreateOneTable(database_path, table, log);
    }
    return true;
  } catch (...) {
    // The log sinks are the caller's; nothing of ours throws past the steps.
    return false;
  }
}

}  // namespace kvo::library
