#include "maintenance/run/backups.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/file_copy.h"
#include "common/local_time.h"
#include "common/text.h"
#include "maintenance/window/logger.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

namespace {

// An empty folder setting arrives as "/" alone: there is no folder to copy
// (never the file system's root).
bool IsFolderToCopy(std::string_view folder_path) { return !folder_path.empty() && folder_path != "/"; }

// Why a backup was not made, for its one log line: the cause, and what to do.
[[noreturn]] void BackupFailed(const std::string& backup, bool removed, const std::exception& why) {
  throw HouseFault("the backup " + backup + " could not be made" + (removed ? ", and no part of it is kept: " : ": ") +
                   FaultCause(why));
}

// Copies the file beside the backup's name and gives it that name once
// whole: a copy that fails (a full disk) leaves nothing behind.
void CopyFile(const fs::path& source, const std::string& backup) {
  try {
    CopyFileWhole(source, backup);
  } catch (const std::system_error& failure) {
    BackupFailed(backup, true, failure);
  }
}

// A backup folder that this copy made is removed again when the copy fails.
void CopyFolder(std::string_view folder_path, const std::string& backup) {
  if (!fs::is_directory(fs::path(folder_path))) return;
  const bool made = !fs::is_directory(backup);
  try {
    if (made) fs::create_directories(backup);
    std::string_view folder = folder_path;
    folder.remove_suffix(1);
    fs::copy(fs::path(folder), backup, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  } catch (const std::exception& error) {
    std::error_code ignored;
    if (made) fs::remove_all(backup, ignored);
    BackupFailed(backup, made, error);
  }
}

}  // namespace

LocalClock SystemLocalClock() {
  return [] { return LocalNow(); };
}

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
    if (!file_path.empty() && fs::is_regular_file(source)) CopyFile(source, backup);
  });
}

FolderBackupAhead::FolderBackupAhead(const LocalClock& clock, std::string folder_path)
    : folder_path_(std::move(folder_path)) {
  if (!IsFolderToCopy(folder_path_)) return;
  try {
    std::string backup = FolderBackupName(folder_path_, clock());
    std::error_code error;
    if (!fs::is_directory(fs::path(folder_path_), error) || fs::exists(backup, error) || error) return;
    backup_ = std::move(backup);
    copy_ = std::async(std::launch::async, [this] { CopyFolder(folder_path_, backup_); });
  } catch (const std::exception&) {
    // The backup's turn makes the copy.
  }
}

FolderBackupAhead::~FolderBackupAhead() {
  if (!copy_.valid()) return;
  copy_.wait();
  std::error_code ignored;
  fs::remove_all(backup_, ignored);
}

void FolderBackupAhead::Take() { copy_.get(); }

bool CopiesAheadAlike(std::string_view folder_path, const std::vector<std::string>& others) {
  std::error_code error;
  const auto where = [&](std::string_view path) { return fs::weakly_canonical(fs::path(path), error); };
  const fs::path folder = where(folder_path);
  if (error) return false;
  // One path lies in the other (or is it) when it starts with all its parts.
  const auto within = [](const fs::path& inner, const fs::path& outer) {
    auto part = inner.begin();
    for (const fs::path& outer_part : outer) {
      if (outer_part.empty()) continue;
      if (part == inner.end() || *part != outer_part) return false;
      ++part;
    }
    return true;
  };
  for (const std::string& other : others) {
    if (other.empty() || other == "/") continue;
    const fs::path path = where(other);
    if (error || within(path, folder) || within(folder, path)) return false;
  }
  return true;
}

void TimeStampFolderBackup(Logger& log, const LocalClock& clock, std::string_view folder_path,
                           FolderBackupAhead* ahead) {
  ErrorTrap trap(log, "TimeStampFolderBackup");
  log.SetItem("Making Backup for Folder " + std::string(folder_path));
  if (!IsFolderToCopy(folder_path)) return;
  if (ahead != nullptr && ahead->FolderPath() == folder_path && ahead->Pending()) {
    trap.Line(20, [&] { ahead->Take(); });
    return;
  }
  std::string backup;
  trap.Line(10, [&] { backup = FolderBackupName(folder_path, clock()); });
  trap.Line(20, [&] { CopyFolder(folder_path, backup); });
}

}  // namespace kvo::maintenance
