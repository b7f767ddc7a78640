#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvo::db {
class Database;
}

namespace kvo::library {

// The queries of table SpinnerArtist that the programs share. Values are
// always bound parameters; each throws DbError on a failing query.

// An artist's biography texts; a null one reads as empty text.
struct ArtistBiography {
  std::string short_bio;
  std::string long_bio;
};
// The biography of the first SpinnerArtist row of that artist; none when
// the table has no row of the artist.
std::optional<ArtistBiography> FindArtistBiography(db::Database& db, std::string_view artist);

}  // namespace kvo::library
