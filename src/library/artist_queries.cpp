/*
 * Looks up an artist's two biography texts with one bound query. An artist without a row gives no
 * value, which differs from a row whose texts are empty.
 */
#include "library/artist_queries.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::library {

std::optional<ArtistBiography> FindArtistBiography(db::Database& db, std::string_view artist) {
  return db::Doing("read table SpinnerArtist", [&]() -> std::optional<ArtistBiography> {
    db::Statement query = db.Prepare("SELECT ShortBio, LongBio FROM SpinnerArtist WHERE Artist = ?");
    query.BindAll(artist);
    if (!query.Step()) return std::nullopt;
    return ArtistBiography{query.GetText(0), query.GetText(1)};
  });
}

}  // namespace kvo::library
