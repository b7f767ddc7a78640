#pragma once

// The folders of the music library (LibraryFolders): keyed by text, keys
// compared without case, a key added twice is an error. Absent (nullopt) when
// LibraryRoot names no existing folder or no entry qualifies. Beside them,
// the listed folders that are missing or cannot be looked at (an unplugged
// disk): the library holds their albums all the same.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::maintenance {

struct LibraryFolder {
  std::string key;
  std::string path;
  bool listed = false;      // named by a line of a list file (else LibraryRoot or a subfolder of it)
  std::string list_file{};  // the list file whose line named it
};

class LibraryFolders {
 public:
  // Throws HouseFault, naming both folders, when the key is present already
  // (compared without case).
  void Add(std::string key, std::string path, std::string list_file = {});
  const std::vector<LibraryFolder>& Entries() const noexcept { return entries_; }

  // A listed folder that is missing or cannot be looked at.
  void AddMissing(std::string path) { missing_.push_back(std::move(path)); }
  const std::vector<std::string>& Missing() const noexcept { return missing_; }

 private:
  std::vector<LibraryFolder> entries_;
  std::vector<std::string> missing_;
};

// Without `library_depth`: the root itself under the key `root`. With it: every
// immediate subfolder (by its bare name), then every line of every file
// directly in the root whose name contains ".txt" (any case) that names an
// existing folder (by the line's text); folders and files in name order, as
// ListSubfolders and ListFiles give them. A line that is a full path ("/...")
// naming no folder that can be looked at is a missing folder; other lines
// (notes) are passed over. Throws on a duplicate key.
std::optional<LibraryFolders> BuildLibraryFolders(std::string_view root, bool library_depth);

}  // namespace kvo::maintenance
