/*
 * Composes download links from a genre, parses the genre back out of them, and repairs Spinner
 * rows whose genre is null. PopulateGenre loads the whole table into memory first, then goes
 * through the rows in ID order, updating where needed and entering each row in the form's genre
 * dictionary.
 */
#include "maintenance/download_genres.h"

#include <vector>

#include "common/path_text.h"
#include "maintenance/batched_transaction.h"
#include "maintenance/library_form.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

std::string DownloadFileName(std::string_view genre) {
  return "rtsp://" + std::string(kDownloadHost) + "/spinlinks/000-" + std::string(genre) + "-000.rm";
}

std::string BaseName(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Ends up just past the last separator; a path ending in one therefore has an empty base name.
    if (IsPathSeparator(path[i])) start = i + 1;
  }
  std::string_view name = path.substr(start);
  if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

std::optional<std::string> GenreCode(std::string_view filename) {
  const std::string name = BaseName(filename);
  const std::size_t first = name.find('-');
  if (first == std::string::npos) return std::nullopt;
  const std::size_t next = name.find('-', first + 1);
  if (next == std::string::npos) return std::nullopt;
  // The genre ends at the second dash, so a genre that itself holds "-" comes back cut:
  // "000-hip-hop-000" gives "hip".
  return name.substr(first + 1, next - first - 1);
}

void PopulateGenre(LibraryForm& form) {
  ErrorTrap trap(form.Log(), "PopulateGenre:");
  struct Row {
    std::int64_t id = 0;
    bool genre_null = false;
    std::string genre;
    // Optional, so that a null file name is told apart from an empty one.
    std::optional<std::string> filename;
    std::string key;
  };
  std::vector<Row> rows;
  db::Database& db = form.Connection();
  trap.Line(10, [&] {
    db::Statement read = db.Prepare("SELECT ID, Genre, Filename, Artist, Album, Song FROM Spinner ORDER BY ID");
    while (read.Step()) {
      Row row;
      row.id = read.GetInt(0);
      row.genre_null = read.IsNull(1);
      row.genre = read.GetText(1);
      if (!read.IsNull(2)) row.filename = read.GetText(2);
      // A null part adds nothing to the key (GetText gives "" for null).
      row.key = read.GetText(3) + read.GetText(4) + read.GetText(5);
      rows.push_back(std::move(row));
    }
  });
  if (rows.empty()) return;

  BatchedTransaction batch(db);
  for (Row& row : rows) {
    if (row.genre_null) {
      std::string code;
      if (row.filename) code = GenreCode(*row.filename).value_or("");
      // Covers three cases at once: a null file name, one with fewer than two dashes, and one with
      // nothing between them.
      if (code.empty()) code = kOtherGenre;
      row.genre = code;
      trap.Line(30, [&] {
        batch.Write();
        db.ExecuteCommand("UPDATE Spinner SET Genre = ? WHERE ID = ?", row.genre, row.id);
        batch.UnitDone();
      });
    }
    // Stands outside the trapped update, so the dictionary gets the row's genre even when writing
    // it failed. For equal keys the lowest ID wins.
    form.GenreDictionary().try_emplace(row.key, row.genre);
  }
  trap.Line(40, [&] { batch.Commit(); });
}

}  // namespace kvo::maintenance
