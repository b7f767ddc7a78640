#pragma once

#include <span>
#include <string>
#include <string_view>

#include "library/library_log.h"

namespace kvo::db {
class Database;
}

namespace kvo::library {

// The column kinds of the library database, numbered as the catalogue
// codes the schema has always been written with.
enum class ColumnType : int {
  kText = 202,    // up to 255 characters: VARCHAR(255) COLLATE NOCASE
  kMemo = 203,    // long text: LONGTEXT COLLATE NOCASE
  kInteger = 3,   // 32-bit: INTEGER
  kBoolean = 11,  // yes/no: BOOLEAN NOT NULL DEFAULT 0, stored 0 or 1 (read any non-zero as yes)
  kDateTime = 7,  // date and time: DATETIME, stored as text "YYYY-MM-DD HH:MM:SS"
};

struct ColumnDef {
  std::string_view name;
  ColumnType type;
};

struct TableDef {
  std::string_view name;
  std::span<const ColumnDef> columns;  // in creation order, after ID
};

// The seven tables in creation order: Albums, Tracks, SpinnerArtist,
// Playlists, SpinnerGenre, Spinner, SpinnerID3Differences. Every table
// begins with ID INTEGER PRIMARY KEY AUTOINCREMENT, its only key.
std::span<const TableDef> LibraryTables() noexcept;
// The table of that name (without regard to case), or null.
const TableDef* FindLibraryTable(std::string_view name) noexcept;

// The SQL declaration of a column of that kind (type and constraints).
std::string_view ColumnDeclaration(ColumnType type) noexcept;

// Creates the table with ID first and the columns in order, unless a table of
// that name exists (compared without case): then nothing is changed, not even
// a missing column added. Returns true when it created the table. Throws DbError.
bool CreateTable(db::Database& db, std::string_view table, std::span<const ColumnDef> columns);

// Creates the database file when `database_path` is not empty and no file of
// that name exists, logging "Created Database Access <path>". True when the
// file exists or was created, or when no path is set; false (with the
// failure logged as "CreateLibraryDatabase") when it could not be created.
// An existing file is never touched here.
bool CreateLibraryDatabase(std::string_view database_path, const LibraryLog& log);

// Creates table SpinnerGenre when missing, then seeds it from `seed_file`
// when it holds no row (see genre_seed.h). Failures are logged:
// "CreateTable SpinnerGenre " and "CreateGenreTable".
void CreateGenreTable(std::string_view database_path, std::string_view seed_file, const LibraryLog& log);

// The start-up step: CreateLibraryDatabase, then, when it returned true,
// each table in order on a connection of its own (SpinnerGenre with its
// seeding). Each failing table is logged as "CreateTable <table> " with the
// error, and the next table is still tried. Never throws; returns the result
// of CreateLibraryDatabase. A file that is not a database is left as it is:
// every table then logs its failure.
bool InitLibraryDatabase(std::string_view database_path, std::string_view seed_file, const LibraryLog& log) noexcept;

}  // namespace kvo::library
