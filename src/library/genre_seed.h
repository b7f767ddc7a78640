#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "library/library_log.h"

namespace kvo::db {
class Database;
}

namespace kvo::library {

struct GenreLine {
  std::string genre;
  std::int32_t genre_id = 0;
};

// One line of the seed file "Genre.txt": three fields separated by commas,
// the second the genre's name (double quotes removed), the third its number;
// the first is not used. A line of fewer or more fields gives nothing. A third
// field that is not a whole number throws VbError (the caller logs it and
// stores no row). A trailing carriage return is ignored.
std::optional<GenreLine> ParseGenreLine(std::string_view line);

// Seeds table SpinnerGenre from the seed file when the table holds no row:
// one row per line that ParseGenreLine accepts, in file order, in one
// transaction. A missing seed file logs "File Genre.txt missing from Data
// folder" and adds nothing. A line that fails is logged as "CreateGenreTable"
// and skipped. Returns the number of rows added. Throws DbError when the
// table cannot be read or written.
int SeedGenreTable(db::Database& db, std::string_view seed_file, const LibraryLog& log);

}  // namespace kvo::library
