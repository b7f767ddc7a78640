#pragma once

#include <string>
#include <string_view>

#include "common/function_ref.h"

namespace kvo::db {
class Database;
}

namespace kvo::library {

// The queries of table Albums that the programs share. Values are always
// bound parameters; each throws DbError on a failing query.

// The CDJID of the first album with that artist and title (names match
// without regard to letter case), or empty text.
std::string GetCDJID(db::Database& db, std::string_view artist, std::string_view title);

// True when the database holds table Albums.
bool HasAlbumsTable(db::Database& db);

// Each CDJID of table Albums once, as stored (none for an album without one).
void ForEachAlbumID(db::Database& db, FunctionRef<void(std::string_view cdjid)> each);

}  // namespace kvo::library
