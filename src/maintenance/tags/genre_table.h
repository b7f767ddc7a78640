#pragma once

#include <array>
#include <optional>
#include <string>
#include <unordered_map>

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

// A genre table whose every number and name is looked up once (in `table`,
// which must outlive it): a mode that reads or writes many tags asks each
// only once a run.
class CachedGenreTable final : public GenreTable {
 public:
  explicit CachedGenreTable(GenreTable& table) : table_(table) {}
  std::optional<std::string> NameOf(int genre_id) override;
  std::optional<int> IdOf(std::string_view name) override;

 private:
  GenreTable& table_;
  std::array<std::optional<std::optional<std::string>>, 256> names_;  // by number, once asked
  std::unordered_map<std::string, std::optional<int>> ids_;           // by name as asked
};

}  // namespace kvo::maintenance
