/*
 * Carries chosen rows of SpinnerID3Differences over from one run to the next by listing their IDs
 * in ID3DifferencesKept. The free functions work on the whole tables, while the class works file
 * by file and mirrors the kept paths in a set. The second table is made at the first KeepLast, so
 * the rest has to work without it.
 */
#include "maintenance/phase_state/kept_differences.h"

#include <array>
#include <string_view>

#include "library/library_schema.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

constexpr std::string_view kTable = "ID3DifferencesKept";
constexpr std::array<library::ColumnDef, 1> kColumns = {library::ColumnDef{"Path", library::ColumnType::kMemo}};

bool AnyKept(db::Database& db) {
  return db.HasTable(kTable) && db.ExecuteScalar("SELECT ID FROM ID3DifferencesKept LIMIT 1").has_value();
}

}  // namespace

void EmptyDifferences(db::Database& db) {
  if (AnyKept(db)) {
    db.ExecuteCommand("DELETE FROM SpinnerID3Differences WHERE ID NOT IN (SELECT ID FROM ID3DifferencesKept)");
    // Entries whose difference row is gone are removed as well, leaving both tables with the same
    // IDs.
    db.ExecuteCommand("DELETE FROM ID3DifferencesKept WHERE ID NOT IN (SELECT ID FROM SpinnerID3Differences)");
  } else {
    db.ExecuteCommand("DELETE FROM SpinnerID3Differences");
  }
}

void ReleaseKeptDifferences(db::Database& db) {
  if (AnyKept(db)) db.ExecuteCommand("DELETE FROM ID3DifferencesKept");
}

KeptDifferences::KeptDifferences(db::Database& db) : db_(db) {
  if (!db.HasTable(kTable)) return;
  table_made_ = true;
  db::Statement read = db.Prepare("SELECT DISTINCT Path FROM ID3DifferencesKept");
  while (read.Step()) paths_.insert(read.GetText(0));
}

void KeptDifferences::Drop(const std::string& path) {
  if (paths_.erase(path) == 0) return;
  // This has to come first: it finds the difference rows through the entries that the next command
  // deletes.
  db_.ExecuteCommand("DELETE FROM SpinnerID3Differences WHERE ID IN (SELECT ID FROM ID3DifferencesKept WHERE Path = ?)",
                     path);
  db_.ExecuteCommand("DELETE FROM ID3DifferencesKept WHERE Path = ?", path);
}

void KeptDifferences::KeepLast(const std::string& path, int rows) {
  // SQLite takes a negative LIMIT as no limit, which would keep the whole table. With 3 rows and a
  // last ID of 40 in an unbroken sequence, IDs 40, 39 and 38 are kept.
  if (rows <= 0) return;
  if (!table_made_) {
    library::CreateTable(db_, kTable, kColumns);
    table_made_ = true;
  }
  // The rows of one insert after another, in the order written: the last IDs.
  db_.ExecuteCommand(
      "INSERT OR IGNORE INTO ID3DifferencesKept (ID, Path) SELECT ID, ? FROM SpinnerID3Differences "
      "ORDER BY ID DESC LIMIT ?",
      path, rows);
  paths_.insert(path);
}

}  // namespace kvo::maintenance
