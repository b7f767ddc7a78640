#include "library/artist_queries.h"

#include "platform/db/database.h"

namespace kvo::library {

std::optional<ArtistBiography> FindArtistBiography(db::Database& db, std::string_view artist) {
  db::Statement query = db.Prepare("SELECT ShortBio, LongBio FROM SpinnerArtist WHERE Artist = ?");
  query.BindAll(artist);
  if (!query.Step()) return std::nullopt;
  return ArtistBiography{query.GetText(0), query.GetText(1)};
}

}  // namespace kvo::library
