/*
 * Tells whether a folder lies on another device than its parent, and keeps the set of such folders
 * in a one-column table. The set that was read is handed back on writing, where it serves as the
 * state to compare with, so an unchanged set costs no write.
 */
#include "maintenance/reconcile/library_mounts.h"

#include <sys/stat.h>

#include <array>

#include "library/library_schema.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace kvo::maintenance {
namespace {

constexpr std::string_view kTable = "LibraryFolderMounts";
constexpr std::array<library::ColumnDef, 1> kColumns = {library::ColumnDef{"Folder", library::ColumnType::kMemo}};

}  // namespace

bool IsMountPoint(const std::string& folder, const std::string& parent) {
  struct stat inner {};
  struct stat outer {};
  return ::stat(folder.c_str(), &inner) == 0 && ::stat(parent.c_str(), &outer) == 0 && inner.st_dev != outer.st_dev;
}

std::set<std::string> ReadLibraryMounts(db::Database& db) {
  std::set<std::string> folders;
  if (!db.HasTable(kTable)) return folders;
  db::Statement rows = db.Prepare("SELECT Folder FROM LibraryFolderMounts WHERE Folder IS NOT NULL");
  while (rows.Step()) folders.insert(rows.GetText(0));
  return folders;
}

void WriteLibraryMounts(db::Database& db, const std::set<std::string>& recorded, const std::set<std::string>& folders) {
  if (folders == recorded) return;
  // The old rows are deleted and the new ones inserted in one transaction, so an error between the
  // two steps does not commit a half-filled record.
  db::Transaction transaction(db);
  library::CreateTable(db, kTable, kColumns);
  db.ExecuteCommand("DELETE FROM LibraryFolderMounts");
  db::Statement insert = db.Prepare("INSERT INTO LibraryFolderMounts (Folder) VALUES (?)");
  for (const std::string& folder : folders) {
    insert.Reset();
    insert.BindAll(folder);
    insert.Execute();
  }
  transaction.Commit();
}

}  // namespace kvo::maintenance
