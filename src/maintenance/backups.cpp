/*
 * Makes dated copies of a file or folder beside the original. The clock passed in is turned into a
 * stamp, the stamp into a name, and the name is the target of the copy. Each step runs inside an
 * error trap, so a failed backup is logged and does not stop the run.
 */
#include "maintenance/backups.h"

#include <filesystem>

#include "common/local_time.h"
#include "common/text.h"
#include "maintenance/logger.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

LocalClock SystemLocalClock() { return [] { return LocalNow(); }; }

std::string BackupStamp(const std::tm& t) {
  std::string stamp = ReplaceAll(GeneralDateText(t), ":", "");
  stamp = ReplaceAll(stamp, " ", "_");
  stamp = ReplaceAll(stamp, "/", "");
  return ReplaceAll(stamp, ",", "");
}

std::string FileBackupName(std::string_view file_path, const std::tm& local) {
  return std::string(file_path) + "_Copy Dated_" + BackupStamp(local) + "_";
}

std::string FolderBackupName(std::string_view folder_path, const std::tm& local) {
  std::string_view folder = folder_path;
  // Cuts the last character whatever it is, so the path must end in "/". Without the cut the
  // backup would land inside the folder being copied.
  if (!folder.empty()) folder.remove_suffix(1);
  return std::string(folder) + "_Copy Dated_" + BackupStamp(local) + "_";
}

void TimeStampBackup(Logger& log, const LocalClock& clock, std::string_view file_path) {
  ErrorTrap trap(log, "TimeStampBackup");
  log.SetItem("Making Backup for file " + std::string(file_path));
  std::string backup;
  trap.Line(10, [&] { backup = FileBackupName(file_path, clock()); });
  trap.Line(20, [&] {
    const fs::path source(file_path);
    // A missing file or a directory is passed over silently; it is not an error.
    if (!file_path.empty() && fs::is_regular_file(source)) {
      fs::copy_file(source, backup, fs::copy_options::overwrite_existing);
    }
  });
}

void TimeStampFolderBackup(Logger& log, const LocalClock& clock, std::string_view folder_path) {
  ErrorTrap trap(log, "TimeStampFolderBackup");
  log.SetItem("Making Backup for Folder " + std::string(folder_path));
  if (folder_path.empty()) return;
  // An empty folder setting arrives as "/" alone: there is no folder to copy
  // (never the file system's root).
  if (folder_path == "/") return;
  std::string backup;
  trap.Line(10, [&] { backup = FolderBackupName(folder_path, clock()); });
  trap.Line(20, [&] {
    if (!fs::is_directory(fs::path(folder_path))) return;
    if (!fs::is_directory(backup)) fs::create_directories(backup);
    std::string_view folder = folder_path;
    folder.remove_suffix(1);
    // The target exists by now, so the folder's contents are copied straight into it.
    fs::copy(fs::path(folder), backup, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  });
}

}  // namespace kvo::maintenance
