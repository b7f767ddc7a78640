#pragma once

#include "maintenance/id3/id3_tag.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

// The genre names of table SpinnerGenre, asked anew on every look-up. Names
// compare without case, as the database compares text.
class DatabaseGenreTable final : public GenreTable {
 public:
  explicit DatabaseGenreTable(db::Database& database) : database_(database) {}
  std::optional<std::string> NameOf(int genre_id) override;
  std::optional<int> IdOf(std::string_view name) override;

 private:
  db::Database& database_;
};

}  // namespace kvo::maintenance
