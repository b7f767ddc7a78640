/*
 * Finds a playlist by name, opens it and checks that something in it plays, turning each refusal
 * into a VbError. A check that stops at its byte limit leaves its remainder in the result for
 * CheckTheRest to finish.
 */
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
  // symlink_status does not follow a link, so a link whose target is gone still counts as an entry
  // here.
  if (std::filesystem::symlink_status(folder / file_name, error).type() != std::filesystem::file_type::not_found &&
      !error) {
    return file_name;
  }
  const std::string wanted = ToLowerAscii(file_name);
  std::optional<std::string> found;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename().string();
    // The smallest name wins, whatever order the directory lists them in: for "party.m3u" with
    // "Party.m3u" and "PARTY.m3u" there, "PARTY.m3u" is taken.
    if (ToLowerAscii(name) == wanted && (!found || name < *found)) found = std::move(name);
  }
  return found;
}

[[noreturn]] void Refuse(std::int32_t number, const std::filesystem::path& file, std::string_view why) {
  throw VbError(number, "the playlist file " + file.string() + " " + std::string(why) + "; nothing was loaded");
}

}  // namespace

PlaylistFound FindPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                             const PlaylistItemCheck& plays, std::size_t checked_here) {
  const std::optional<std::string> name = EntryNamed(folder, file_name);
  if (!name) Refuse(kErrFileNotFound, folder / file_name, "is missing");
  const std::filesystem::path file = folder / *name;
  PlaylistFound found{*name, PlaylistFile::Open(file), {}};
  const std::optional<bool> plays_here = found.file->AnItemPlaysWithin(plays, checked_here);
  if (!plays_here) {
    // No answer means the limit came first. An empty rest_to_check would say the check is done, so
    // an empty `plays` is replaced by one that passes every item.
    found.rest_to_check = plays ? plays : PlaylistItemCheck([](std::string_view) { return true; });
  } else if (!*plays_here) {
    Refuse(kErrInvalidCall, file, "holds nothing to play");
  }
  return found;
}

void CheckTheRest(const PlaylistFound& found) {
  // Needs a found file and a check still to make; a result with a null file must not come here.
  if (!found.file->AnItemPlays(found.rest_to_check)) Refuse(kErrInvalidCall, found.file->Path(), "holds nothing to play");
}

PlaylistRead ReadPlaylistIn(const std::filesystem::path& folder, const std::string& file_name,
                            const PlaylistItemCheck& plays) {
  PlaylistFound found = FindPlaylistIn(folder, file_name, plays);
  return PlaylistRead{std::move(found.file_name), found.file->Whole()};
}

}  // namespace kvo
