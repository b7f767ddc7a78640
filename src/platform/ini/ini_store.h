#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_stamp.h"
#include "common/folder_look.h"
#include "common/folder_watch.h"
#include "common/text.h"
#include "platform/ini/ini_file.h"

namespace kvo::ini {

// The host's settings store: INI files by name in one folder ("kvoMusic.ini",
// "settings.ini", ...). File names compare without regard to case, as on the
// system the files come from; a name that holds a path separator, "..", or a
// control character is refused. Reads come from a cached copy that is read
// again when the file changed on disk; each write reads, changes and replaces
// the file under the file's lock, so another process (the maintenance
// program) may read and write the same files meanwhile. The folder's change
// notifications tell when a copy may be out of date: until one comes, a read
// looks at no file (but at most a second after its last look, for file
// systems that do not notify). Without notifications (kNone) every read looks
// at the file: one stat, the file read again when its time or size changed.
// That suits a program that reads its settings a few times and ends, as
// ending a watch costs the kernel a grace period of about 10 ms. With kTold
// the owner's loop waits for the watch's descriptor (ChangeDescriptor) and
// calls Told when it is readable, which takes the notifications: a read in
// between asks no system call at all. One thread.
enum class Notifications {
  kTaken,
  kTold,
  kNone
};

class IniStore {
 public:
  // Throws std::runtime_error when the folder cannot be created. With
  // `watches` (the thread's, as the host loop's), the folder's watch is one
  // of them: within a look of theirs a read asks no system call while the
  // folder has not changed.
  explicit IniStore(std::filesystem::path folder, Notifications notifications = Notifications::kTaken,
                    FolderWatchSet* watches = nullptr);

  const std::filesystem::path& Folder() const noexcept { return folder_; }

  // The folder watch's descriptor, readable when notifications wait; -1
  // without a watch. For the loop of a store made with kTold.
  int ChangeDescriptor() const noexcept { return watch_.Descriptor(); }
  // Takes the notifications that wait: the copies they may concern are read
  // again when next asked for.
  void Told();

  // The stored value, or `default_value` when the file, section or key is missing.
  std::string Get(std::string_view file, std::string_view section, std::string_view key,
                  std::string_view default_value);
  // Throws std::invalid_argument for a refused name or value, std::runtime_error
  // when the file cannot be written.
  void Set(std::string_view file, std::string_view section, std::string_view key, std::string_view value);
  std::vector<IniFile::Entry> Section(std::string_view file, std::string_view section);

  // The path a file name stands for in the folder: an existing file whose name
  // matches without case, else the name as given. Throws std::invalid_argument
  // for a refused name.
  std::filesystem::path PathOf(std::string_view file) const;

 private:
  struct Cached {
    IniFile content;
    std::filesystem::path path;  // the file read, when it exists
    FileStamp stamp;             // of the file read; all zero when it is missing
    // A missing file: the look at the folder that found it in no letter case.
    FolderLook folder;
    // When the file was last looked at; nothing once a change of it is
    // notified (the copy is then dropped).
    std::optional<std::chrono::steady_clock::time_point> checked;
  };

  const IniFile& Read(std::string_view file);

  // Takes the notified changes; whether the copy can be given without a
  // look at the file.
  bool Current(const Cached& cached);
  const IniFile& Look(std::string_view file, Cached& cached);

  std::filesystem::path folder_;
  Notifications notifications_;
  FolderWatch watch_;  // made before any file is read
  std::map<std::string, Cached, LessNoCase> cache_;
};

}  // namespace kvo::ini
