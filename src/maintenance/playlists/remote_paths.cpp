/*
 * Repoints stored paths by swapping their leading part for that of the matching folder setting.
 * MakeRemote runs the steps in order and hands each to RewriteColumn, which passes the stored
 * values through ReplaceDrive. GetDrive cuts settings and stored paths by the same rule. Each step
 * has its own transaction, so stopping between steps leaves the earlier columns rewritten.
 */
#include "maintenance/playlists/remote_paths.h"

#include <array>
#include <utility>
#include <vector>

#include "common/path_text.h"
#include "maintenance/run/library_form.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace kvo::maintenance {
namespace {

// A start at or past the end gives npos, so callers may pass the position after the last
// character.
std::size_t FindSeparator(std::string_view path, std::size_t from) {
  for (std::size_t i = from; i < path.size(); ++i) {
    if (IsPathSeparator(path[i])) return i;
  }
  return std::string_view::npos;
}

struct ColumnRewrite {
  std::string_view item;
  std::string_view table;
  std::string_view column;
  std::string_view type;  // the Playlists rows' Type, or empty for every row
  std::string drive;
};

// Rewrites the column of the step's rows in one transaction. On a failure the
// rows rewritten before it are kept (committed) and the failure is passed on.
void RewriteColumn(db::Database& db, const ColumnRewrite& step) {
  const std::string table = db::QuoteName(step.table);
  const std::string column = db::QuoteName(step.column);
  std::string select = "SELECT ID, " + column + " FROM " + table + " WHERE " + column + " IS NOT NULL AND " + column +
                       " <> ''";
  if (!step.type.empty()) select += " AND Type = ?";
  select += " ORDER BY ID";
  db::Statement read = db.Prepare(select);
  if (!step.type.empty()) read.BindAll(step.type);
  // All rows are collected before the first update, so the query never runs over a column that is
  // being rewritten.
  std::vector<std::pair<std::int64_t, std::string>> rows;
  while (read.Step()) rows.emplace_back(read.GetInt(0), read.GetText(1));

  db::Transaction batch(db);
  db::Statement write = db.Prepare("UPDATE " + table + " SET " + column + " = ? WHERE ID = ?");
  try {
    for (const auto& [id, value] : rows) {
      write.Reset();
      write.BindAll(ReplaceDrive(step.drive, value), id);
      write.Execute();
    }
  } catch (...) {
    batch.Commit();
    throw;
  }
  batch.Commit();
}

}  // namespace

std::string GetDrive(std::string_view path) {
  std::size_t end = std::string_view::npos;
  if (IsNetworkPath(path)) {
    // The search starts behind the two leading separators: in "//nas/music/x.mp3" it finds
    // position 5, then 11, and the drive is the first 11 characters, "//nas/music".
    const std::size_t after_computer = FindSeparator(path, 2);
    if (after_computer != std::string_view::npos) end = FindSeparator(path, after_computer + 1);
  } else if (!path.empty() && IsPathSeparator(path[0])) {
    end = FindSeparator(path, 1);
  } else {
    // Without a leading separator the first component counts: "D:\music\x.mp3" gives "D:".
    end = FindSeparator(path, 0);
  }
  if (end == std::string_view::npos) return {};
  return std::string(path.substr(0, end));
}

std::string ReplaceDrive(std::string_view drive, std::string_view path) {
  const std::string own = GetDrive(path);
  if (own.empty()) return std::string(path);
  // The rest keeps its leading separator: drive "/mnt" and path "/srv/music/x.mp3" give
  // "/mnt/music/x.mp3".
  return std::string(drive) + std::string(path.substr(own.size()));
}

void MakeRemote(LibraryForm& form) {
  const RunSettings& settings = form.Settings();
  const std::array<ColumnRewrite, 4> steps = {{
      {"1. Album Covers", "Albums", "ImageFile", "", GetDrive(settings.gAlbumCoverFolder)},
      {"2. MP3 Tracks", "Tracks", "SoundFile", "", GetDrive(settings.gLibraryRoot)},
      {"3. Pla Playlists", "Playlists", "FilePath", "pla", GetDrive(settings.gPlayListPath)},
      {"4. M3u Playlists", "Playlists", "FilePath", "m3u", GetDrive(settings.gPlayListPath2)},
  }};
  try {
    for (const ColumnRewrite& step : steps) {
      form.Log().SetItem(std::string(step.item));
      if (form.Abort().IsSet()) return;
      // An empty drive would cut the leading part off every path instead of replacing it.
      if (step.drive.empty()) continue;
      RewriteColumn(form.Connection(), step);
    }
  } catch (const std::exception&) {
    form.Log().WriteHostLog("kvoMusic", "MakeRemote");
  }
}

}  // namespace kvo::maintenance
