#include "players/cdj/jukebox_albums.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "common/text.h"
#include "library/album_queries.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::cdj {

PlaylistItemCheck AlbumsOfLibrary(const std::string& database) {
  std::error_code error;
  if (database.empty() || !std::filesystem::is_regular_file(database, error)) return {};
  // The library's album IDs, read once with one query (as the library
  // compares them: ASCII letters in either case), so that a playlist of any
  // length is checked in one pass.
  auto albums = std::make_shared<std::unordered_set<std::string>>();
  try {
    db::Database library = db::Database::Open(database, db::OpenMode::kReadOnly);
    if (!library::HasAlbumsTable(library)) return {};
    library::ForEachAlbumID(library, [&](std::string_view id) { albums->insert(ToLowerAscii(id)); });
  } catch (const db::DbError&) {
    return {};  // the library could not say
  }
  return [albums](std::string_view item) {
    return albums->contains(ToLowerAscii(item.substr(0, item.find_first_of(" \t"))));
  };
}

}  // namespace kvo::cdj
