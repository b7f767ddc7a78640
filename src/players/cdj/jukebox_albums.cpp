#include "players/cdj/jukebox_albums.h"

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::cdj {

PlaylistItemCheck AlbumsOfLibrary(const std::string& database) {
  std::error_code error;
  if (database.empty() || !std::filesystem::is_regular_file(database, error)) return {};
  std::shared_ptr<db::Database> library;
  try {
    library = std::make_shared<db::Database>(db::Database::Open(database, db::OpenMode::kReadOnly));
    if (!library->HasTable("Albums")) return {};
  } catch (const db::DbError&) {
    return {};
  }
  return [library](std::string_view item) {
    const std::string cdjid(item.substr(0, item.find_first_of(" \t")));
    try {
      return library->ExecuteScalar("SELECT 1 FROM Albums WHERE CDJID = ? LIMIT 1", cdjid).has_value();
    } catch (const db::DbError&) {
      return true;  // the library could not say
    }
  };
}

}  // namespace kvo::cdj
