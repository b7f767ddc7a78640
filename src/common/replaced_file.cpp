#include "common/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "common/file_descriptor.h"
#include "common/unnamed_file.h"

namespace kvo {

namespace fs = std::filesystem;

namespace {

bool WriteWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The name new contents are written under before they replace the file.
fs::path TemporaryName(const fs::path& file) {
  fs::path temporary = file;
  temporary += ".tmp" + std::to_string(::getpid());
  return temporary;
}

// Renames the temporary file over `file`; removes it and throws when that fails.
void RenameOver(const fs::path& temporary, const fs::path& file) {
  std::error_code error;
  fs::rename(temporary, file, error);
  if (!error) return;
  std::error_code ignored;
  fs::remove(temporary, ignored);
  throw std::runtime_error("cannot replace " + file.string() + ": " + error.message());
}

// The file written under the temporary name, then renamed over `file`.
void ReplaceThroughTemporary(const fs::path& file, std::string_view text) {
  const fs::path temporary = TemporaryName(file);
  {
    FileDescriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    const bool created = out.IsOpen();
    if (!created || !WriteWhole(out.Get(), text) || !out.Close()) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw std::runtime_error((created ? "cannot write " : "cannot create ") + file.string());
    }
  }
  RenameOver(temporary, file);
}

// Where the system can: an unnamed file in the folder, given the file's name
// once it holds the whole text; when the file exists, given the temporary
// name and renamed over it. False, leaving nothing behind, where the system
// cannot. Throws when the rename fails.
bool ReplaceThroughUnnamedFile(const fs::path& file, std::string_view text) {
  FileDescriptor out = OpenUnnamedFile(file.has_parent_path() ? file.parent_path() : fs::path("."), 0666);
  if (!out.IsOpen() || !WriteWhole(out.Get(), text)) return false;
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

void ReplaceFileContents(const fs::path& file, std::string_view text) {
  if (!ReplaceThroughUnnamedFile(file, text)) ReplaceThroughTemporary(file, text);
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
