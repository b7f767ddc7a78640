#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kvo {

// Whether a folder's entries can have changed since they were last looked
// at, for a listing kept between calls. Every entry created, renamed or
// removed moves the folder's modification time; a look taken within the file
// system's clock grain after a change cannot tell a later change in the same
// grain, so it never counts as current. One owner thread.
class FolderLook {
 public:
  // True when the folder's entries are those it had at the last Look(); one stat.
  bool Unchanged(const std::filesystem::path& folder) const;
  // Records that the folder is looked at now: call before reading its entries.
  void Look(const std::filesystem::path& folder);

 private:
  std::optional<std::int64_t> modified_ns_;  // nothing: never looked, or unreadable
  std::int64_t looked_ns_ = 0;
};

}  // namespace kvo
