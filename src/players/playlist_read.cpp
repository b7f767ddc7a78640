#include "players/playlist_read.h"

#include <optional>
#include <utility>

#include "common/text.h"
#include "common/vb_error.h"

namespace kvo {
namespace {

// The name of the folder's entry that is `file_name`, exactly or else
// without regard to letter case; nullopt when there is none.
std::optional<std::string> EntryNamed(const std::filesystem::path& folder, const std::string& file_name) {
  std::error_code error;
  if (std::filesystem::symlink_status(folder / file_name, error).type() != std::filesystem::file_type::not_found &&
      !error) {
    return file_name;
  }
  const std::string wanted = ToLowerAscii(file_name);
  std::optional<std::string> found;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (ToLowerAscii(name) == wanted && (!found || name < *found)) found = std::move(name);
  }
  return found;
}

[[noreturn]] void Refuse(std::int32_t number, const std::filesystem::path& file, std::string_view why) {
  throw VbError(number, "the playlist file " + file.string() + " " + std::string(why) + "; nothing was loaded");
}

}  // namespace

PlaylistFound FindPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                             const PlaylistItemCheck& plays) {
  const std::optional<std::string> name = EntryNamed(folder, file_name);
  if (!name) Refuse(kErrFileNotFound, folder / file_name, "is missing");
  const std::filesystem::path file = folder / *name;
  PlaylistFound found{*name, PlaylistFile::Open(file)};
  if (!found.file->AnItemPlays(plays)) Refuse(kErrInvalidCall, file, "holds nothing to play");
  return found;
}

PlaylistRead ReadPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                            const PlaylistItemCheck& plays) {
  PlaylistFound found = FindPlaylistIn(folder, file_name, plays);
  return PlaylistRead{std::move(found.file_name), found.file->Whole()};
}

}  // namespace kvo
