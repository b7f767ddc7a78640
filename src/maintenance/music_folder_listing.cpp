/*
 * Wraps the general folder listing for the reconcile: paths whose bytes are not valid UTF-8 are
 * dropped, and files can carry the size and time of one stat call. The exclusion test and the skip
 * message used by the reconcile sit here too.
 */
#include "maintenance/music_folder_listing.h"

#include <sys/stat.h>

#include <filesystem>

#include "common/cp1252.h"
#include "common/utf8.h"
#include "maintenance/folder_listing.h"
#include "maintenance/logger.h"
#include "maintenance/run_settings.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

namespace {

// The path's text when it can be stored; otherwise logged and nothing.
bool StorableName(Logger* log, const std::string& path) {
  if (IsValidUtf8(path)) return true;
  if (log != nullptr) LogSkipped(*log, DecodeText(path), "the name is not valid UTF-8");
  return false;
}

}  // namespace

bool IsValidUtf8(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    const std::size_t length = DecodeUtf8(text, at, code_point);
    // A length of 0 marks a malformed sequence. It has to end the loop, since the position would
    // no longer advance.
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::vector<ListedFolder> ListMusicSubfolders(Logger* log, const std::string& folder) {
  std::vector<ListedFolder> folders;
  for (const fs::path& path : ListSubfolders(fs::path(folder))) {
    std::string text = path.string();
    // The whole path is tested, so a malformed name higher up excludes the folder as well.
    if (StorableName(log, text)) folders.push_back({path.filename().string(), std::move(text)});
  }
  return folders;
}

std::vector<ListedFile> ListMusicFiles(Logger* log, const std::string& folder, bool with_dates) {
  std::vector<ListedFile> files;
  for (const fs::path& path : ListFiles(fs::path(folder))) {
    // The extension is tested before the name, so other kinds of file with malformed names cause
    // no log line.
    if (!HasExtension(path, ".mp3")) continue;
    std::string text = path.string();
    if (!StorableName(log, text)) continue;
    ListedFile file{path.filename().string(), std::move(text), 0, 0};
    if (with_dates) {
      struct stat info {};
      // Something that is no longer a regular file is left out without a log line, like one that
      // has vanished.
      if (::stat(file.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      file.size = static_cast<std::uintmax_t>(info.st_size);
      // The cast comes before the multiplication so that it is done in 64 bits: 2 s and 5 ns give
      // 2000000005.
      file.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    files.push_back(std::move(file));
  }
  return files;
}

bool IsExcludedArtist(const RunSettings& settings, std::string_view artist) {
  if (settings.mExcludeListEmpty) return false;
  // The artist is folded once, outside the loop; both sides need the same folding to compare
  // equal.
  const std::string folded = db::FoldCase(artist);
  for (const std::string& entry : settings.gExcludeArray) {
    if (db::FoldCase(entry) == folded) return true;
  }
  return false;
}

void LogSkipped(Logger& log, std::string_view path, std::string_view why) {
  log.LogMessage("kvoMusic", "Reconcile skipped " + std::string(path) + ": " + std::string(why));
}

}  // namespace kvo::maintenance
