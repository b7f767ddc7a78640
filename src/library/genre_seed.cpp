/*
 * Fills an empty SpinnerGenre from a comma-separated text file. SeedGenreTable decodes the file
 * line by line, has ParseGenreLine take each one apart and inserts the result through one prepared
 * statement. The try block sits inside the loop, so a bad line costs only its own row.
 */
#include "library/genre_seed.h"

#include <filesystem>
#include <fstream>

#include "common/cp1252.h"
#include "common/text.h"
#include "common/vb.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace kvo::library {
namespace {

}  // namespace

std::optional<GenreLine> ParseGenreLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::vector<std::string> fields = Split(line, ",");
  if (fields.size() != 3) return std::nullopt;
  GenreLine result;
  result.genre_id = ToLong(Variant(fields[2]));
  result.genre = ReplaceAll(fields[1], "\"", "");
  return result;
}

int SeedGenreTable(db::Database& db, std::string_view seed_file, const LibraryLog& log) {
  if (db.ExecuteScalar("SELECT count(*) FROM SpinnerGenre")->AsInt() > 0) return 0;

  const std::filesystem::path path{std::string(seed_file)};
  std::error_code ignored;
  if (seed_file.empty() || !std::filesystem::is_regular_file(path, ignored)) {
    log.Line("File Genre.txt missing from Data folder");
    return 0;
  }
  // Binary mode leaves a carriage return in the line on any platform; ParseGenreLine removes it.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());

  int added = 0;
  db::Transaction transaction(db);
  db::Statement insert = db.Prepare("INSERT INTO SpinnerGenre (Genre, GenreID) VALUES (?, ?)");
  std::string bytes;
  while (std::getline(in, bytes)) {
    try {
      const std::optional<GenreLine> genre = ParseGenreLine(DecodeText(bytes));
      if (!genre) continue;
      // Resetting before the bind, not after Execute, also readies the statement when the previous
      // line's insert threw.
      insert.Reset();
      insert.BindAll(genre->genre, genre->genre_id);
      insert.Execute();
      ++added;
    } catch (const std::exception& error) {
      log.Error("CreateGenreTable", error);
    }
  }
  transaction.Commit();
  return added;
}

}  // namespace kvo::library
