/*
 * Reads the recorded tag differences into memory, then writes each into the library tables
 * according to its field. Genre rows update the Spinner table directly, found through a map of its
 * names; Track and Comment rows go through TrackTagQueries. Both helpers are made when the first
 * row needs them, and both kinds of write share one batch, which is committed after the loop.
 */
#include "maintenance/tags/id3_to_db.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/read_ahead/library_rows.h"
#include "maintenance/run/library_form.h"
#include "maintenance/tags/track_tag_queries.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

// `track` is a song title, matched against the Song column; a track's number or length arrives in
// `value`.
struct Difference {
  std::string field;
  std::string value;
  std::string artist;
  std::string album;
  std::string track;
};

// The text of a query with its values in place, for the log only.
std::string QueryText(const Difference& row) {
  // Quotes are doubled as SQL writes them: O'Brien becomes 'O''Brien'.
  const auto quoted = [](const std::string& text) { return "'" + ReplaceAll(text, "'", "''") + "'"; };
  return "SELECT * FROM Spinner WHERE Artist = " + quoted(row.artist) + " AND Album = " + quoted(row.album) +
         " AND Song = " + quoted(row.track);
}

}  // namespace

void UpdateDBfromID3(LibraryForm& form) {
  Logger& log = form.Log();
  db::Database& db = form.Connection();
  BatchedTransaction batch(db);
  LeavingTrap trap(log, "UpdateDBfromID3");
  trap.Run([&] {
    trap.At(10);
    std::vector<Difference> rows;
    db::Statement query = db.Prepare(
        "SELECT Field, ID3Value, Artist, Album, Track FROM SpinnerID3Differences ORDER BY Artist, ID");
    while (query.Step()) {
      rows.push_back({query.GetText(0), query.GetText(1), query.GetText(2), query.GetText(3), query.GetText(4)});
    }
    if (rows.empty()) return;
    trap.At(20);
    // The first download-table row of each artist, album and song, read once.
    std::optional<std::unordered_map<std::string, std::int64_t>> spinner;
    // The first call reads the whole table. try_emplace keeps the first ID met for a key, so with
    // rows read in ID order the lowest one wins. The map stays right during the loop, as the Genre
    // update changes none of the columns it is made from.
    const auto spinner_row = [&](const Difference& row) -> std::optional<std::int64_t> {
      if (!spinner) {
        spinner.emplace();
        // This `rows` is the statement and hides the list of differences outside.
        db::Statement rows = db.Prepare("SELECT ID, Artist, Album, Song FROM Spinner ORDER BY ID");
        while (rows.Step()) spinner->try_emplace(FoldedKey({rows.GetText(1), rows.GetText(2), rows.GetText(3)}), rows.GetInt(0));
      }
      const auto found = spinner->find(FoldedKey({row.artist, row.album, row.track}));
      if (found == spinner->end()) return std::nullopt;
      return found->second;
    };
    LibraryRows library;
    std::optional<TrackTagQueries> tracks;
    // A pass with Genre rows alone never makes the track queries.
    const auto track_queries = [&]() -> TrackTagQueries& {
      if (!tracks) tracks.emplace(log, library, db, batch, nullptr);
      return *tracks;
    };
    std::size_t row_number = 0;
    for (const Difference& row : rows) {
      trap.At(30);
      log.SetItem("1. Update Database with ID3 for Artist" + row.artist, {++row_number, rows.size()});
      if (row.field == "Genre") {
        trap.At(40);
        const std::optional<std::int64_t> id = spinner_row(row);
        // A row without a match is logged and passed over; it does not end the pass.
        if (!id) {
          log.LogMessage("kvoMusic", "Unable to Find record " + QueryText(row) + " in Spinner Table");
          continue;
        }
        trap.At(50);
        batch.Write();
        // Only the one row found is updated: further downloads of the same names keep their genre.
        db.ExecuteCommand("UPDATE Spinner SET Genre = ? WHERE ID = ?", row.value, *id);
      } else if (row.field == "Track") {
        trap.At(60);
        const std::int16_t number = ToInteger(Variant(row.value));
        if (!track_queries().SetTrack(row.artist, row.album, row.track, number)) {
          log.LogMessage("kvoMusic", "Unable to Find " + row.artist + "/" + row.track + " in Tracks Table");
        }
      } else if (row.field == "Comment") {
        // A length as the verification writes it ("Length=215"), or a bare number.
        trap.At(70);
        std::string length = row.value;
        // "Length=215" loses its first 7 characters and leaves "215"; a bare "215" passes
        // unchanged.
        if (length.starts_with("Length=")) length.erase(0, 7);
        // Text that is no number is passed over without a message, before ToLong would have to
        // convert it.
        if (!IsNumeric(length)) continue;
        const auto seconds = static_cast<int>(ToLong(Variant(length)));
        // Zero is still written; only negative lengths are dropped.
        if (seconds < 0) continue;
        if (!track_queries().SetLength(row.artist, row.album, row.track, seconds)) {
          log.LogMessage("kvoMusic", "Unable to Find " + row.artist + "/" + row.track + " in Tracks Table");
        }
      }
    }
  });
  // Rows saved before a failure stay saved.
  ErrorTrap commit(log, "UpdateDBfromID3");
  // The commit stands outside the pass's own trap, so it also runs after the early return for an
  // empty list.
  commit.Line(90, [&] { batch.Commit(); });
}

}  // namespace kvo::maintenance
