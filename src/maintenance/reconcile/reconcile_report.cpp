#include "maintenance/reconcile/reconcile_report.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/fast_string.h"
#include "common/local_time.h"
#include "common/replaced_file.h"
#include "maintenance/run/library_form.h"
#include "platform/db/database.h"
#include "platform/host/host_application.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

namespace {

// A stored date and time ("YYYY-MM-DD HH:MM:SS") in the general date form;
// other text as it stands.
std::string DateText(const std::string& stored) {
  std::tm t{};
  if (std::sscanf(stored.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec) != 6) {
    return stored;
  }
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return GeneralDateText(t);
}

}  // namespace

std::string ReportValue(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void AddReconcileReportLines(db::Database& db, std::string& text) {
  db::Statement rows = db.Prepare("SELECT * FROM SpinnerID3Differences ORDER BY ID");
  FastString line;
  std::vector<bool> is_date;
  for (int column = 0; column < rows.ColumnCount(); ++column) {
    is_date.push_back(rows.ColumnDeclaredType(column) == "DATETIME");
  }
  // The rows of one run share their date: the last one is kept converted.
  std::string last_stored;
  std::string last_date;
  while (rows.Step()) {
    line.Reset();
    for (int column = 0; column < rows.ColumnCount(); ++column) {
      std::string value = rows.GetText(column);
      if (is_date[static_cast<std::size_t>(column)]) {
        if (value != last_stored) {
          last_stored = value;
          last_date = DateText(value);
        }
        value = last_date;
      }
      line.Add(ReportValue(value));
      line.Add(",");
    }
    text += line.Value();
    text += '\n';
  }
}

void OutputReconcileTable(LibraryForm& form) {
  ErrorTrap trap(form.Log(), "OutputReconcileTable");
  fs::path folder;
  trap.Line(10, [&] {
    folder = fs::path(form.Host().GetAppPath()) / "Data" / "kvoMusic";
    fs::create_directories(folder);
  });
  if (folder.empty()) return;
  const fs::path report = folder / "kvoMusicReconcile.csv";
  std::string text;
  trap.Line(40, [&] { AddReconcileReportLines(form.Connection(), text); });
  // Written beside the report, then put in its place: a reader never sees half a report.
  trap.Line(60, [&] { ReplaceFileContents(report, text); });
}

}  // namespace kvo::maintenance
