#pragma once

// The reconcile report: every row of SpinnerID3Differences as one line of
// the comma-separated file Data/kvoMusic/kvoMusicReconcile.csv in the host
// folder, each value followed by ",". A value holding a comma, a double
// quote or a line break is quoted (RFC 4180). The file is replaced whole.

#include <string>
#include <string_view>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class LibraryForm;

// Failures are logged ("OutputReconcileTable") and the run goes on.
void OutputReconcileTable(LibraryForm& form);

// Adds a line to `text` for each row of the difference table, in ID order
// (what is added stays when a row cannot be read). Throws DbError.
void AddReconcileReportLines(db::Database& db, std::string& text);

// One value as the report writes it.
std::string ReportValue(std::string_view text);

}  // namespace kvo::maintenance
