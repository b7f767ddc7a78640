#include "runtime/settings/folders.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "common/path_text.h"
#include "common/text.h"
#include "common/trap.h"
#include "common/vb_error.h"
#include "runtime/host_log.h"

namespace kvo::runtime {
namespace {

constexpr std::int32_t kErrPathNotFound = 76;

// Creates one level when it is missing. Throws VbError when it cannot.
void CreateLevel(const std::string& level) {
  const std::filesystem::path path(level);
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return;
  if (!std::filesystem::create_directory(path, error) && !std::filesystem::is_directory(path)) {
    throw VbError(kErrPathNotFound, error ? error.message() : "Path not found");
  }
}

}  // namespace

void ConfirmFolder(RuntimeState& state, std::string_view folder_path) noexcept {
  const std::string path(folder_path);
  std::string level;
  RunTrapped([&] {
    if (path.empty()) return;
    std::size_t start = 0;
    if (IsNetworkPath(path)) {
      const std::size_t server_end = path.find('/', 2);
      if (server_end == std::string::npos) return;
      start = path.find('/', server_end + 1);
      const std::string share = path.substr(0, start);
      // A share cannot be made by creating a folder: it is reported missing.
      std::error_code error;
      if (!std::filesystem::is_directory(share, error)) {
        level = share;
        throw VbError(kErrPathNotFound, "Path not found");
      }
      if (start == std::string::npos) return;
    } else {
      start = path.find('/', path.front() == '/' ? 1 : 0);
      if (start == std::string::npos) return;
    }
    for (std::size_t slash = path.find('/', start + 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      level = path.substr(0, slash);
      CreateLevel(level);
    }
    if (path.back() != '/') {
      level = path;
      CreateLevel(level);
    } }, [&](const std::exception& error) {
    // Logged with the level that failed, so the line names the folder to look at.
    LogError(state, "ConfirmFolder " + (level.empty() ? path : level), error); });
}

void CreateFolders(RuntimeState& state) noexcept {
  const auto folder = [&](const std::function<std::string()>& compute) {
    std::string path;
    if (TrapAndLog(state, "CreateFolders", [&] { path = compute(); })) ConfirmFolder(state, path);
  };
  folder([&] {
    const std::size_t slash = state.settings.gLibraryDatabase.rfind('/');
    return slash == std::string::npos ? std::string() : state.settings.gLibraryDatabase.substr(0, slash);
  });
  // Without a host folder (the host did not give one) the host's own folders
  // are not guessed at the top of the file system.
  const std::string web_root =
      state.settings.gAppPath.empty() ? std::string() : state.settings.gAppPath + "/" + std::string(kHostWebFolder);
  const auto web_folder = [&](const std::string& under) { return web_root.empty() ? std::string() : web_root + under; };
  folder([&] { return web_folder("/kvoMusic/Playlists"); });
  folder([&] { return web_folder("/kvoMusic/mp3"); });
  for (const std::string* location :
       {&state.settings.gLibraryRoot, &state.settings.PlaylistPath, &state.settings.PlaylistPath2, &state.settings.gAlbumCoverFolder}) {
    folder([&] { return *location; });
  }
  for (const std::string* web_path :
       {&state.settings.coverPath, &state.settings.gImgPath, &state.settings.gSplPath, &state.settings.gButPath, &state.settings.gBakPath, &state.settings.gNumPath}) {
    folder([&] { return web_folder(ReplaceAll(*web_path, "\\", "/")); });
  }
}

}  // namespace kvo::runtime
