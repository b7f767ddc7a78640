#include "common/replaced_file.h"

#include <fcntl.h>
#include <stdio.h>  // for renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/file_descriptor.h"
#include "common/unnamed_file.h"

namespace kvo {

namespace fs = std::filesystem;

namespace {

std::system_error Failure(const char* what, const fs::path& file, int error) {
  return std::system_error(error, std::generic_category(), std::string(what) + " " + file.string());
}

// The name new contents are written under before they replace the file.
fs::path TemporaryName(const fs::path& file) {
  static std::atomic<unsigned> count{0};
  fs::path temporary = file;
  temporary += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(count++);
  return temporary;
}

// Removes the file of `path` unless it was given on: the new file of a step that failed.
class NewFile {
 public:
  explicit NewFile(fs::path path) : path_(std::move(path)) {}
  ~NewFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  void GivenOn() noexcept { path_.clear(); }

 private:
  fs::path path_;
};

// Writes the contents to `out`, and flushes them to the disk when asked; false, errno set, when that fails.
bool WriteWhole(const FileDescriptor& out, ContentsWriter write, const Replacement& how) {
  return write(out.Get()) && (!how.synced || ::fdatasync(out.Get()) == 0);
}

// Gives the temporary file the name `file`: over it, or only where there is
// none. False when a file kept its name; throws when the rename fails.
bool RenameOver(const fs::path& temporary, const fs::path& file, const Replacement& how) {
  NewFile written(temporary);
  if (!how.keep_existing) {
    if (::rename(temporary.c_str(), file.c_str()) != 0) throw Failure("cannot replace", file, errno);
  } else if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return false;
    throw Failure("cannot create", file, errno);
  }
  written.GivenOn();
  return true;
}

// The file written under the temporary name, then renamed over `file`.
bool ReplaceThroughTemporary(const fs::path& file, ContentsWriter write, const Replacement& how) {
  const fs::path temporary = TemporaryName(file);
  {
    NewFile written(temporary);
    FileDescriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, how.mode));
    if (!out.IsOpen()) throw Failure("cannot create", file, errno);
    if (!WriteWhole(out, write, how) || !out.Close()) throw Failure("cannot write", file, errno);
    written.GivenOn();
  }
  return RenameOver(temporary, file, how);
}

// Where the system can: an unnamed file in the folder, given the file's name
// once it holds the whole text; when the file exists, given the temporary
// name and renamed over it, or dropped where `how.keep_existing` keeps the
// file (false). Nothing, leaving nothing behind, where the system cannot
// make or name one. Throws, leaving nothing behind, when writing, closing,
// naming or renaming it fails.
std::optional<bool> ReplaceThroughUnnamedFile(const fs::path& file, ContentsWriter write, const Replacement& how) {
  FileDescriptor out = OpenUnnamedFile(file.has_parent_path() ? file.parent_path() : fs::path("."), how.mode);
  if (!out.IsOpen()) return std::nullopt;
  if (!WriteWhole(out, write, how)) throw Failure("cannot write", file, errno);
  if (NameUnnamedFile(out.Get(), file)) {
    if (out.Close()) return true;
    const int error = errno;
    ::unlink(file.c_str());
    throw Failure("cannot write", file, error);
  }
  // A system that cannot name it (no /proc): the temporary name instead.
  if (errno != EEXIST) return std::nullopt;
  if (how.keep_existing) return false;
  const fs::path temporary = TemporaryName(file);
  if (!NameUnnamedFile(out.Get(), temporary)) throw Failure("cannot create", file, errno);
  NewFile written(temporary);
  if (!out.Close()) throw Failure("cannot write", file, errno);
  written.GivenOn();
  return RenameOver(temporary, file, how);
}

}  // namespace

bool ReplaceFileWith(const fs::path& file, ContentsWriter write, const Replacement& how) {
  if (const std::optional<bool> replaced = ReplaceThroughUnnamedFile(file, write, how)) return *replaced;
  return ReplaceThroughTemporary(file, write, how);
}

bool ReplaceFileContents(const fs::path& file, std::string_view text, const Replacement& how) {
  return ReplaceFileWith(
      file, [&](int fd) { return WriteAll(fd, text) == text.size(); }, how);
}

bool FileHolds(const fs::path& file, std::string_view text) {
  const FileDescriptor in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!in.IsOpen() || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uintmax_t>(info.st_size) != text.size()) {
    return false;
  }
  std::array<char, 65536> buffer;
  while (!text.empty()) {
    const ssize_t got = ::read(in.Get(), buffer.data(), std::min(buffer.size(), text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    const auto length = static_cast<std::size_t>(got);
    if (text.substr(0, length) != std::string_view(buffer.data(), length)) return false;
    text.remove_prefix(length);
  }
  char more = 0;
  return ::read(in.Get(), &more, 1) == 0;  // not grown meanwhile
}

}  // namespace kvo
