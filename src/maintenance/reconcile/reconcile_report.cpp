#include "maintenance/reconcile/reconcile_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/local_time.h"
#include "common/replaced_file.h"
#include "maintenance/run/library_form.h"
#include "platform/db/database.h"
#include "platform/host/host_application.h"
#include "platform/host/plugin_data_folder.h"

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

// Appends the value as a field of the report's line.
void AppendReportValue(std::string& text, std::string_view value) {
  const bool plain = std::none_of(value.begin(), value.end(),
                                  [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
  if (plain) {
    text += value;
    return;
  }
  text += '"';
  for (const char c : value) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
}

}  // namespace

std::string ReportValue(std::string_view text) {
  std::string value;
  AppendReportValue(value, text);
  return value;
}

void AddReconcileReportLines(db::Database& db, std::string& text) {
  db::Statement rows = db.Prepare("SELECT * FROM SpinnerID3Differences ORDER BY ID");
  std::vector<bool> is_date;
  for (int column = 0; column < rows.ColumnCount(); ++column) {
    is_date.push_back(rows.ColumnDeclaredType(column) == "DATETIME");
  }
  // The rows of one run share their date: the last one is kept converted.
  std::string last_stored;
  std::string last_date;
  while (rows.Step()) {
    for (int column = 0; column < rows.ColumnCount(); ++column) {
      std::string_view value = rows.GetTextView(column);
      if (is_date[static_cast<std::size_t>(column)]) {
        if (value != last_stored) {
          last_stored = value;
          last_date = DateText(last_stored);
        }
        value = last_date;
      }
      AppendReportValue(text, value);
      text += ',';
    }
    text += '\n';
  }
}

void OutputReconcileTable(LibraryForm& form) {
  ErrorTrap trap(form.Log(), "OutputReconcileTable");
  fs::path folder;
  trap.Line(10, [&] {
    folder = host::PluginDataFolder(form.Host().GetAppPath());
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
