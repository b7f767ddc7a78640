/*
 * Builds and reads back download links that carry a genre, and uses them to fill null genres in
 * the Spinner table. PopulateGenre reads the shared download rows once, fills the genre dictionary
 * during that pass, and sets aside the rows that need a genre. Those are written afterwards in a
 * batched transaction.
 */
#include "maintenance/download/download_genres.h"

#include <vector>

#include "common/path_text.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/run/library_form.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

std::string DownloadFileName(std::string_view genre) {
  return "rtsp://" + std::string(kDownloadHost) + "/spinlinks/000-" + std::string(genre) + "-000.rm";
}

std::string BaseName(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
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
  // For "000-rock-000" the dashes are at 3 and 8, so this takes 4 characters from position 4:
  // "rock".
  return name.substr(first + 1, next - first - 1);
}

void PopulateGenre(LibraryForm& form, PhaseState& shared) {
  ErrorTrap trap(form.Log(), "PopulateGenre:");
  // The rows whose Genre is null, with the genre they are given. The other
  // rows go straight into the dictionary as they are read.
  struct NullGenre {
    std::int64_t id = 0;
    std::string genre;
  };
  std::vector<NullGenre> null_genres;
  auto& dictionary = form.GenreDictionary();
  db::Database& db = form.Connection();
  trap.Line(10, [&] {
    const std::vector<DownloadRow>& rows = shared.library_rows.Downloads(db);
    dictionary.reserve(dictionary.size() + rows.size());
    std::string key;
    for (const DownloadRow& row : rows) {
      std::string genre;
      if (!row.genre) {
        if (row.filename) genre = GenreCode(*row.filename).value_or("");
        // Also catches an empty code, as in "000--000", so no row is given an empty genre here.
        if (genre.empty()) genre = kOtherGenre;
        null_genres.push_back({row.id, genre});
      } else {
        genre = *row.genre;
      }
      // A null part adds nothing to the key (its text is empty).
      key = row.artist.value_or("");
      key += row.album.value_or("");
      key += row.song.value_or("");
      // try_emplace leaves an existing entry alone, which is how the first row wins. The key may
      // have been moved from, so the next pass assigns it afresh before appending.
      dictionary.try_emplace(std::move(key), std::move(genre));
    }
  });
  if (null_genres.empty()) return;

  BatchedTransaction batch(db);
  for (const NullGenre& row : null_genres) {
    trap.Line(30, [&] {
      // Each update is its own trapped step: one failing row does not keep the others from being
      // tried.
      batch.Write();
      db.ExecuteCommand("UPDATE Spinner SET Genre = ? WHERE ID = ?", row.genre, row.id);
      batch.UnitDone();
    });
  }
  trap.Line(40, [&] { batch.Commit(); });
}

}  // namespace kvo::maintenance
