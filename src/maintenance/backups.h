#pragma once

// Dated backups made before a mode changes the library database or a
// playlist folder: a copy beside the file or folder, named after the local
// date and time. Backups are never read, rotated or deleted.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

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
// replaced). Failures are logged ("TimeStampBackup") and the run goes on.
void TimeStampBackup(Logger& log, const LocalClock& clock, std::string_view file_path);

// Copies the folder (path ending in "/") with all its files and subfolders into
// its backup folder, merging into one of the same name. Failures are logged
// ("TimeStampFolderBackup") and the run goes on.
void TimeStampFolderBackup(Logger& log, const LocalClock& clock, std::string_view folder_path);

}  // namespace kvo::maintenance
