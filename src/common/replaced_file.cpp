#include "common/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "common/file_descriptor.h"
#include "common/unnamed_file.h"

namespace kvo {

namespace fs = std::filesystem;

namespace {

// Writes the whole text to `out`, and flushes it to the disk when asked.
bool WriteWhole(const FileDescriptor& out, std::string_view text, const Replacement& how) {
  return WriteAll(out.Get(), text) == text.size() && (!how.synced || ::fdatasync(out.Get()) == 0);
}

std::runtime_error Failure(const char* what, const fs::path& file, int error) {
  return std::runtime_error(std::string(what) + " " + file.string() + ": " + std::strerror(error));
}

// The name new contents are written under before they replace the file.
fs::path TemporaryName(const fs::path& file) {
  static std::atomic<unsigned> count{0};
  fs::path temporary = file;
  temporary += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(count++);
  return temporary;
}

// Renames the temporary file over `file`; removes it and throws when that fails.
void RenameOver(const fs::path& temporary, const fs::path& file) {
  if (::rename(temporary.c_str(), file.c_str()) == 0) return;
  const int error = errno;
  ::unlink(temporary.c_str());
  throw Failure("cannot replace", file, error);
}

// The file written under the temporary name, then renamed over `file`.
void ReplaceThroughTemporary(const fs::path& file, std::string_view text, const Replacement& how) {
  const fs::path temporary = TemporaryName(file);
  {
    FileDescriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, how.mode));
    const bool created = out.IsOpen();
    if (!created || !WriteWhole(out, text, how) || !out.Close()) {
      const int error = errno;
      ::unlink(temporary.c_str());
      throw Failure(created ? "cannot write" : "cannot create", file, error);
    }
  }
  RenameOver(temporary, file);
}

// Where the system can: an unnamed file in the folder, given the file's name
// once it holds the whole text; when the file exists, given the temporary
// name and renamed over it. False, leaving nothing behind, where the system
// cannot. Throws when the rename fails.
bool ReplaceThroughUnnamedFile(const fs::path& file, std::string_view text, const Replacement& how) {
  FileDescriptor out = OpenUnnamedFile(file.has_parent_path() ? file.parent_path() : fs::path("."), how.mode);
  if (!out.IsOpen() || !WriteWhole(out, text, how)) return false;
  if (NameUnnamedFile(out.Get(), file)) return out.Close();
  if (errno != EEXIST) return false;
  const fs::path temporary = TemporaryName(file);
  if (!NameUnnamedFile(out.Get(), temporary)) return false;
  if (!out.Close()) {
    ::unlink(temporary.c_str());
    return false;
  }
  RenameOver(temporary, file);
  return true;
}

}  // namespace

void ReplaceFileContents(const fs::path& file, std::string_view text, const Replacement& how) {
  if (!ReplaceThroughUnnamedFile(file, text, how)) ReplaceThroughTemporary(file, text, how);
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
