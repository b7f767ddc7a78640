#pragma once

// The folders of the music library (LibraryFolders): keyed by text, keys
// compared without case, a key added twice is an error. Absent (nullopt) when
// LibraryRoot names no existing folder or no entry qualifies.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::maintenance {

struct LibraryFolder {
  std::string key;
  std::string path;
};

class LibraryFolders {
 public:
  // Throws VbError when the key is present already (compared without case).
  void Add(std::string key, std::string path);
  const std::vector<LibraryFolder>& Entries() const noexcept { return entries_; }

 private:
  std::vector<LibraryFolder> entries_;
};

// Without `library_depth`: the root itself under the key `root`. With it: every
// immediate subfolder (by its bare name), then every line of every file
// directly in the root whose name contains ".txt" (any case) that names an
// existing folder (by the line's text); folders and files in name order, as
// ListSubfolders and ListFiles give them. Throws on a duplicate key.
std::optional<LibraryFolders> BuildLibraryFolders(std::string_view root, bool library_depth);

}  // namespace kvo::maintenance
