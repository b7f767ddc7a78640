/*
 * Reads a folder with opendir and readdir and gives its files or its subfolders as entries, names
 * or paths, sorted by name without letter case. Each public listing rests on ListNames, which
 * takes the type from the directory entry and asks the file system only for links and unknown
 * types. NamesOf then drops the link flag, and Paths puts the folder before each name. A folder
 * that cannot be opened or read to its end throws filesystem_error, so a partial list is not
 * returned.
 */
#include "maintenance/folders/folder_listing.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "common/text.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;
namespace {

// unique_ptr does not call its deleter on null, so closedir is not reached after a failed opendir.
struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// As directory_entry::is_directory / is_regular_file: the entry's own type,
// or, for a link or an unknown type, the type of what the name leads to.
bool Wanted(const fs::path& folder, const dirent& entry, bool folders) {
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return entry.d_type == (folders ? DT_DIR : DT_REG);
  std::error_code error;
  // The error is not looked at because a failed status is neither a directory nor a regular file:
  // a link that leads nowhere is left out of both listings.
  const fs::file_status status = fs::status(folder / entry.d_name, error);
  return folders ? fs::is_directory(status) : fs::is_regular_file(status);
}

// True when the entry is a symbolic link.
bool IsLinkEntry(const fs::path& folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_LNK;
  std::error_code error;
  // symlink_status looks at the name itself, where the status in Wanted follows it to its target.
  return fs::is_symlink(fs::symlink_status(folder / entry.d_name, error));
}

std::vector<ListedName> ListNames(const fs::path& folder, bool folders) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    // The standard iterator raises the failure with its usual text.
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    }
    throw fs::filesystem_error("directory iterator cannot open directory", folder,
                               std::error_code(errno, std::generic_category()));
  }
  // Each entry's sort keys are made once: its name without case, then its name.
  std::vector<std::pair<std::string, ListedName>> found;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared on each turn because the status calls for the entry before may have set it.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        throw fs::filesystem_error("directory iterator cannot advance", folder,
                                   std::error_code(errno, std::generic_category()));
      }
      break;
    }
    const std::string_view name = entry->d_name;
    // The folder itself and its parent come up as directories too and would otherwise be listed as
    // subfolders.
    if (name == "." || name == ".." || !Wanted(folder, *entry, folders)) continue;
    // The name is copied because the next readdir may overwrite the entry.
    found.emplace_back(ToLowerAscii(name), ListedName{std::string(name), IsLinkEntry(folder, *entry)});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  std::vector<ListedName> names;
  names.reserve(found.size());
  for (auto& keys : found) names.push_back(std::move(keys.second));
  return names;
}

std::vector<std::string> NamesOf(std::vector<ListedName> entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (ListedName& entry : entries) names.push_back(std::move(entry.name));
  return names;
}

std::vector<fs::path> Paths(const fs::path& folder, std::vector<std::string> names) {
  std::vector<fs::path> paths;
  paths.reserve(names.size());
  // A name from readdir holds no slash, so the joined path stays directly in the folder.
  for (const std::string& name : names) paths.push_back(folder / name);
  return paths;
}

}  // namespace

std::vector<std::string> ListFileNames(const fs::path& folder) { return NamesOf(ListNames(folder, false)); }

std::vector<std::string> ListSubfolderNames(const fs::path& folder) { return NamesOf(ListNames(folder, true)); }

std::vector<ListedName> ListFileEntries(const fs::path& folder) { return ListNames(folder, false); }

std::vector<ListedName> ListSubfolderEntries(const fs::path& folder) { return ListNames(folder, true); }

std::vector<fs::path> ListFiles(const fs::path& folder) { return Paths(folder, ListFileNames(folder)); }

std::vector<fs::path> ListSubfolders(const fs::path& folder) { return Paths(folder, ListSubfolderNames(folder)); }

bool NameHasExtension(std::string_view name, std::string_view extension) noexcept {
  // For "a.MP3" and ".mp3" the last 5 - 4 = 1 onwards, ".MP3", is compared. A name shorter than
  // the extension stops at the size test.
  return name.size() >= extension.size() && EqualsNoCase(name.substr(name.size() - extension.size()), extension);
}

bool HasExtension(const fs::path& file, std::string_view extension) noexcept {
  // The path filename() returns lives until the whole expression ends, so the view into it holds
  // during the call.
  return NameHasExtension(std::string_view(file.filename().native()), extension);
}

}  // namespace kvo::maintenance
