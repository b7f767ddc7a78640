#include "maintenance/reconcile/duplicate_removal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/phase_state/phase_state.h"
#include "maintenance/phase_state/reconcile_marks.h"
#include "maintenance/run/library_form.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace kvo::maintenance {
namespace {

// Runs one step; a failure is logged with the step's message and its
// statement's own changes are undone by the database.
template <class Step>
void RunStep(Logger& log, const char* message, int line, Step&& step) {
  ErrorTrap trap(log, message);
  trap.Line(line, std::forward<Step>(step));
}

}  // namespace

void RemoveDuplicates(LibraryForm& form, PhaseState& shared) {
  Logger& log = form.Log();
  db::Database& db = form.Connection();
  ReconcileMarks& marks = shared.marks;
  std::optional<db::Transaction> transaction;
  RunStep(log, "Remove Duplicates Error:", 10, [&] { transaction.emplace(db); });

  RunStep(log, "Remove Duplicates Error on Album Tracks=0 Query:", 30, [&] { marks.MarkAlbums(shared.library_rows, db); });

  RunStep(log, "Remove Duplicates Error on Delete Duplicate Query:", 40, [&] {
    // Every duplicated CDJID, compared as the database compares text; each
    // one's albums and tracks go, whatever their player.
    std::vector<std::string> duplicated;
    db::Statement query = db.Prepare(
        "SELECT CDJID FROM Albums WHERE CDJID IS NOT NULL GROUP BY CDJID HAVING Count(CDJID) > 1");
    while (query.Step()) duplicated.push_back(query.GetText(0));
    for (const std::string& cdjid : duplicated) {
      db.ExecuteCommand("DELETE FROM Albums WHERE CDJID = ?", cdjid);
      db.ExecuteCommand("DELETE FROM Tracks WHERE CDJID = ?", cdjid);
    }
  });

  std::optional<std::vector<std::int64_t>> without_sound_file;
  RunStep(log, "Remove Duplicates Error on Track=0 Query:", 50, [&] { without_sound_file = marks.MarkTracks(shared.library_rows, db); });

  RunStep(log, "Remove Duplicates Error on SoundFile=Null Query:", 60, [&] {
    // The own tracks without a sound file, as the marking read them; when it
    // failed, the table is searched here.
    if (!without_sound_file) {
      db.ExecuteCommand(
          "DELETE FROM Tracks WHERE (SoundFile IS NULL OR SoundFile = '') AND CDJID IN "
          "(SELECT CDJID FROM Albums WHERE Player = 1001)");
      return;
    }
    db::Statement remove = db.Prepare("DELETE FROM Tracks WHERE ID = ?");
    for (const std::int64_t id : *without_sound_file) {
      remove.Reset();
      remove.BindAll(id);
      remove.Execute();
    }
  });

  RunStep(log, "Remove Duplicates Error:", 70, [&] {
    if (transaction) transaction->Commit();
  });
}

}  // namespace kvo::maintenance
