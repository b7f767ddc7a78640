#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "common/folder_watch.h"
#include "platform/winmsg/winmsg.h"

namespace kvo::runtime {

// Window lookups by class name that remember the classes they did not find:
// while the windows folder has not changed since (its change notifications
// say so), such a lookup answers 0 without looking at the folder. A window
// opening, or any other change in the folder, makes the next lookup look
// again. A folder that cannot be watched is looked at every time. One owner
// thread.
class MissingWindows {
 public:
  // As desktop.FindWindow(class_name). The folder's watch is one of
  // `watches` (the host loop's) when given.
  winmsg::Hwnd Find(const winmsg::Desktop& desktop, const std::string& class_name, FolderWatchSet* watches = nullptr);

 private:
  std::filesystem::path folder_;
  std::optional<FolderWatch> watch_;            // of folder_; made by the first lookup there
  std::set<std::string, std::less<>> missing_;  // not found since the last change
};

}  // namespace kvo::runtime
