#pragma once

// Dated backups made before a mode changes the library database or a
// playlist folder: a copy beside the file or folder, named after the local
// date and time. Backups are never read, rotated or deleted.

#include <ctime>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::maintenance {

class Logger;

// The local date and time; tests fix it.
using LocalClock = std::function<std::tm()>;
LocalClock SystemLocalClock();

// The stamp: the general date form "M/D/YYYY h:mm:ss AM" with ":", "/" and ","
// removed and blanks turned to "_" (12/13/2026 9:49:20 PM gives 12132026_94920_PM).
std::string BackupStamp(const std::tm& local);

// "<path>_Copy Dated_<stamp>_".
std::string FileBackupName(std::string_view file_path, const std::tm& local);
// The folder path without its trailing "/", then "_Copy Dated_<stamp>_".
std::string FolderBackupName(std::string_view folder_path, const std::tm& local);

// Copies the file to its backup name when it exists (a copy of the same name is
// replaced). Failures are logged ("TimeStampBackup", with the reason) and the
// run goes on; a copy that fails (a full disk) leaves nothing under the
// backup's name.
void TimeStampBackup(Logger& log, const LocalClock& clock, std::string_view file_path);

// A folder's dated copy made ahead, on a thread of its own, while the run
// does work that changes neither the folder nor its backup; the backup takes
// it at its turn. Made ahead only when no backup of that name exists yet:
// when the run never comes to the backup's turn, the copy is removed again.
class FolderBackupAhead {
 public:
  // Starts the copy of the folder (path ending in "/"). Never throws.
  FolderBackupAhead(const LocalClock& clock, std::string folder_path);
  // Waits for the copy; removes it when it was not taken.
  ~FolderBackupAhead();
  FolderBackupAhead(const FolderBackupAhead&) = delete;
  FolderBackupAhead& operator=(const FolderBackupAhead&) = delete;

  const std::string& FolderPath() const noexcept { return folder_path_; }
  // True while a copy made ahead waits to be taken.
  bool Pending() const noexcept { return copy_.valid(); }
  // Waits for the copy, which is then the backup; its failure is thrown here.
  // Only when Pending().
  void Take();

 private:
  std::string folder_path_;
  std::string backup_;
  std::future<void> copy_;
};

// True when a folder's copy made ahead is the copy its turn would make: the
// folder (path ending in "/") holds none of `others` (the other files and
// folders the run backs up, whose backups lie beside them) and lies in none
// of them.
bool CopiesAheadAlike(std::string_view folder_path, const std::vector<std::string>& others);

// Copies the folder (path ending in "/") with all its files and subfolders into
// its backup folder, merging into one of the same name; takes the copy made
// ahead of that folder when there is one. Failures are logged
// ("TimeStampFolderBackup", with the reason) and the run goes on; a backup
// folder the failed copy made is removed again.
void TimeStampFolderBackup(Logger& log, const LocalClock& clock, std::string_view folder_path,
                           FolderBackupAhead* ahead = nullptr);

}  // namespace kvo::maintenance
