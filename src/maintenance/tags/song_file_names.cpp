#include "maintenance/tags/song_file_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "maintenance/folders/music_folder_listing.h"
#include "maintenance/window/logger.h"

namespace kvo::maintenance {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  return first && second &&
         std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// Renames `from` to `to`, never over a name that turned up meanwhile.
void RenameToFreeName(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) {
    throw fs::filesystem_error("cannot rename", from, to, std::error_code(errno, std::generic_category()));
  }
  // A file system that cannot be asked so: looked at once more just before.
  std::error_code error;
  if (fs::exists(fs::symlink_status(to, error))) {
    throw fs::filesystem_error("cannot rename", from, to, std::make_error_code(std::errc::file_exists));
  }
  fs::rename(from, to);
}

void Renamed(ListedFile& file, const fs::path& to, const std::string& name) {
  file.path = to.string();
  file.name = name;
}

}  // namespace

NameChange GiveSongFileName(Logger& log, ListedFile& file, const std::string& name) {
  const fs::path from(file.path);
  const fs::path to = from.parent_path() / name;
  const auto note = [&](const std::string& text) { log.LogNote("kvoMusic", "Verify ID3: " + text); };
  struct stat to_entry {};
  if (::lstat(to.c_str(), &to_entry) != 0) {
    if (errno != ENOENT) Fail("cannot look at", to);
    RenameToFreeName(from, to);
    note("renamed " + file.path + " to " + name);
    Renamed(file, to, name);
    return NameChange::kRenamed;
  }
  struct stat from_entry {};
  if (::lstat(from.c_str(), &from_entry) != 0) Fail("cannot look at", from);
  struct stat from_file {};
  struct stat to_file {};
  const bool from_found = ::stat(from.c_str(), &from_file) == 0;
  const bool to_found = ::stat(to.c_str(), &to_file) == 0;
  const bool from_link = S_ISLNK(from_entry.st_mode);
  const bool to_link = S_ISLNK(to_entry.st_mode);
  const auto keep = [&](std::string_view why) {
    note(file.path + " keeps its name: " + to.string() + " " + std::string(why));
    return NameChange::kKept;
  };

  if (from_found && to_found && SameFile(from_file, to_file)) {
    // The new name is this file already. A link under it gives way to the
    // file itself; a second hard link of it, or this name being a link, stays.
    if (!to_link || from_link) return keep("is the same file by another name");
    fs::rename(from, to);
    note("renamed " + file.path + " to " + name + " in place of a link to it");
    Renamed(file, to, name);
    return NameChange::kRenamed;
  }
  if (to_link) return keep(to_found ? "is a link to another file" : "is a link to no file");
  if (from_link) return keep("exists, and this name is a link");
  if (!S_ISREG(to_entry.st_mode) || !SameBytes(from, to)) return keep("exists with other content");
  // A copy of the very same bytes under the new name keeps the song.
  fs::remove(from);
  note("deleted " + file.path + ", a copy of " + to.string());
  return NameChange::kDeletedCopy;
}

}  // namespace kvo::maintenance
