#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_descriptor.h"

namespace kvo {

// What in one folder may have changed since the last ask (an entry created,
// renamed or removed, a file written or its attributes changed), from the
// kernel's change notifications (inotify): asking costs one non-blocking
// read and no look at the folder. A folder that cannot be watched, a watch
// the kernel ends (the folder removed or moved) and lost notifications count
// as a change of everything. One owner thread.
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder);
  // Watches nothing: every ask tells a change of everything.
  FolderWatch() = default;

  struct Changes {
    bool everything = false;
    std::vector<std::string> names;  // the entries changed, as the folder names them
    bool Any() const noexcept { return everything || !names.empty(); }
  };

  // What changed since the last call; everything once not watching.
  Changes Take();
  // False when the folder could not be watched or its watch ended.
  bool Watching() const noexcept { return fd_.IsOpen(); }

 private:
  FileDescriptor fd_;  // none: no watch (never made, or ended)
};

}  // namespace kvo
