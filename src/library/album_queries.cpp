/*
 * Reads album ids from the Albums table over the caller's connection: one by artist and title, or
 * each distinct one through a callback.
 */
#include "library/album_queries.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::library {

namespace {

// What these queries do, as a failure tells it.
constexpr std::string_view kReadAlbums = "read table Albums";

}  // namespace

std::string GetCDJID(db::Database& db, std::string_view artist, std::string_view title) {
  const auto value = db::Doing(kReadAlbums, [&] {
    // Without an ORDER BY, nothing settles which row answers when several match.
    return db.ExecuteScalar(
        "SELECT CDJID FROM Albums WHERE kvo_fold(Artist) = kvo_fold(?) AND kvo_fold(Title) = kvo_fold(?)", artist,
        title);
  });
  return value ? value->AsText() : std::string();
}

bool HasAlbumsTable(db::Database& db) { return db.HasTable("Albums"); }

void ForEachAlbumID(db::Database& db, FunctionRef<void(std::string_view cdjid)> each) {
  db::Doing(kReadAlbums, [&] {
    // Rows sharing an id give one call; the callback runs inside Doing, with this statement still
    // open.
    db::Statement ids = db.Prepare("SELECT DISTINCT CDJID FROM Albums WHERE CDJID IS NOT NULL");
    while (ids.Step()) each(ids.GetTextView(0));
  });
}

}  // namespace kvo::library
