#include "maintenance/read_ahead/prepared_report.h"

#include "maintenance/read_ahead/read_ahead_connection.h"
#include "maintenance/reconcile/reconcile_report.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

// Every row change of the difference table leaves a row in a temporary table
// of the run's connection.
constexpr std::string_view kWatch =
    "CREATE TEMP TABLE IF NOT EXISTS report_table_changes (Change INTEGER);"
    "DELETE FROM temp.report_table_changes;"
    "CREATE TEMP TRIGGER IF NOT EXISTS report_table_insert AFTER INSERT ON main.SpinnerID3Differences "
    "BEGIN INSERT INTO report_table_changes VALUES (1); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS report_table_update AFTER UPDATE ON main.SpinnerID3Differences "
    "BEGIN INSERT INTO report_table_changes VALUES (1); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS report_table_delete AFTER DELETE ON main.SpinnerID3Differences "
    "BEGIN INSERT INTO report_table_changes VALUES (1); END;";

std::string TextFrom(db::Database& reader) {
  std::string text;
  AddReconcileReportLines(reader, text);
  return text;
}

}  // namespace

PreparedReport::PreparedReport(db::Database& run) {
  // Rows written in a transaction still open would not be seen by the
  // reader, nor noted by the triggers: nothing is made ahead then.
  if (TransactionOpen(run)) return;
  try {
    run.ExecuteScript(kWatch);
    text_ = ReadOnOwnConnection(run, TextFrom);
    watching_ = text_.valid();
  } catch (const std::exception&) {
    // The report is then made at its turn.
  }
}

PreparedReport::~PreparedReport() {
  if (text_.valid()) text_.wait();
}

std::optional<std::string> PreparedReport::Take(db::Database& run) {
  if (!watching_) return std::nullopt;
  watching_ = false;
  try {
    std::string text = text_.get();
    if (run.ExecuteScalar("SELECT 1 FROM temp.report_table_changes LIMIT 1")) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kvo::maintenance
