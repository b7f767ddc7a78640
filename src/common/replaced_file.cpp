#include "common/replaced_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace kvo {

namespace fs = std::filesystem;

namespace {

// An open file descriptor, closed on destruction.
class OpenFile {
 public:
  explicit OpenFile(int fd) noexcept : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const noexcept { return fd_; }
  bool IsOpen() const noexcept { return fd_ >= 0; }
  // Closes the file: false when closing reports an error.
  bool Close() noexcept { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

bool WriteWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The file written under the temporary name, then renamed over `file`.
void ReplaceThroughTemporary(const fs::path& file, const fs::path& temporary, std::string_view text) {
  const auto fail = [&](const std::string& what) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw std::runtime_error(what);
  };
  {
    OpenFile out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.IsOpen()) fail("cannot create " + file.string());
    if (!WriteWhole(out.Get(), text) || !out.Close()) fail("cannot write " + file.string());
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  if (error) fail("cannot replace " + file.string() + ": " + error.message());
}

enum class Unnamed { kPlaced, kNameTaken, kNotPossible };

// Where the system can: an unnamed file in the folder, given the file's name
// once it holds the whole text, or the temporary name when the file exists
// (the caller then renames it over the file). Nothing is left behind when it
// answers kNotPossible.
Unnamed PlaceUnnamedFile(const fs::path& file, const fs::path& temporary, std::string_view text) {
#ifdef O_TMPFILE
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  OpenFile out(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!out.IsOpen() || !WriteWhole(out.Get(), text)) return Unnamed::kNotPossible;
  char own_link[40];
  std::snprintf(own_link, sizeof own_link, "/proc/self/fd/%d", out.Get());
  if (::linkat(AT_FDCWD, own_link, AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return out.Close() ? Unnamed::kPlaced : Unnamed::kNotPossible;
  }
  if (errno != EEXIST) return Unnamed::kNotPossible;
  if (::linkat(AT_FDCWD, own_link, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0) return Unnamed::kNotPossible;
  if (!out.Close()) {
    ::unlink(temporary.c_str());
    return Unnamed::kNotPossible;
  }
  return Unnamed::kNameTaken;
#else
  (void)file;
  (void)temporary;
  (void)text;
  return Unnamed::kNotPossible;
#endif
}

}  // namespace

void ReplaceFileContents(const fs::path& file, std::string_view text) {
  fs::path temporary = file;
  temporary += ".tmp" + std::to_string(::getpid());
  switch (PlaceUnnamedFile(file, temporary, text)) {
    case Unnamed::kPlaced:
      return;
    case Unnamed::kNameTaken: {
      std::error_code error;
      fs::rename(temporary, file, error);
      if (!error) return;
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw std::runtime_error("cannot replace " + file.string() + ": " + error.message());
    }
    case Unnamed::kNotPossible:
      break;
  }
  ReplaceThroughTemporary(file, temporary, text);
}

}  // namespace kvo
