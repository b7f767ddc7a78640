/*
 * Turns a playlist line into the name of its cached copy and copies the sound file there.
 * CachedName filters the line and joins CacheKey's hash to the file name; SoundFilePath finds the
 * source, and CacheSoundFile takes both results. Nothing is kept between calls: a target that
 * already exists is what marks a file as done.
 */
#include "players/wmp/web_copy.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "common/file_copy.h"
#include "common/file_descriptor.h"
#include "common/path_text.h"
#include "common/text.h"

namespace kvo::wmp {

bool IsSoundFile(std::string_view path) noexcept {
  static constexpr std::array<std::string_view, 6> kExtensions = {".mp3", ".wav", ".ogg", ".oga", ".flac", ".m4a"};
  for (const std::string_view extension : kExtensions) {
    // The strict comparison refuses a bare extension: ".mp3" has no name before it, "a.mp3"
    // passes.
    if (path.size() > extension.size() && EqualsNoCase(path.substr(path.size() - extension.size()), extension)) {
      return true;
    }
  }
  return false;
}

std::string CacheKey(std::string_view path) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : path) {
    // Without the cast, bytes above 127 would sign-extend where char is signed and give another
    // key.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  // Keeps the top 48 bits of the hash; the zero padding guarantees 16 digits to cut from.
  return std::string(text, 12);
}

std::optional<std::string> CachedName(std::string_view path) {
  // Trimmed before the hash, so surrounding blanks don't change the key.
  path = Trim(path);
  if (!IsSoundFile(path)) return std::nullopt;
  const std::size_t separator = path.find_last_of("/\\");
  const std::string_view file = separator == std::string_view::npos ? path : path.substr(separator + 1);
  if (!IsSafePathName(file)) return std::nullopt;
  return CacheKey(path) + "/" + std::string(file);
}

std::filesystem::path SoundFilePath(std::string_view line, const std::filesystem::path& playlist_file) {
  const std::string path(Trim(line));
  if (IsRootedPath(path)) return path;
  return playlist_file.parent_path() / path;
}

bool CacheSoundFile(const std::filesystem::path& source, const std::filesystem::path& cache_folder,
                    const std::string& cached_name) {
  const std::filesystem::path target = cache_folder / cached_name;
  // Only existence counts: a source changed under the same path keeps its old copy.
  if (std::filesystem::exists(target)) return false;
  // Opened first: a file that cannot be opened leaves no folder behind.
  const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.IsOpen()) throw std::system_error(errno, std::generic_category(), "cannot open " + source.string());
  std::filesystem::create_directories(target.parent_path());
  // Whole, so a reader never finds half a file.
  return CopyFileWhole(in.Get(), target, {.keep_existing = true});
}

}  // namespace kvo::wmp
