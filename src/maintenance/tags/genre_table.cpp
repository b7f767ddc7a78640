/*
 * Looks up genre names and numbers in the database, with a query for each call or through a cache
 * in front of another table.
 */
#include "maintenance/tags/genre_table.h"

#include "platform/db/database.h"

namespace kvo::maintenance {

std::optional<std::string> DatabaseGenreTable::NameOf(int genre_id) {
  auto value = database_.ExecuteScalar("SELECT Genre FROM SpinnerGenre WHERE GenreID = ? ORDER BY ID", genre_id);
  // No row and a null genre give the same answer.
  if (!value || value->IsNull()) return std::nullopt;
  return value->AsText();
}

std::optional<int> DatabaseGenreTable::IdOf(std::string_view name) {
  auto value = database_.ExecuteScalar("SELECT GenreID FROM SpinnerGenre WHERE Genre = ? ORDER BY ID", name);
  if (!value || value->IsNull()) return std::nullopt;
  return static_cast<int>(value->AsInt());
}

std::optional<std::string> CachedGenreTable::NameOf(int genre_id) {
  // Only 0 to 255 have a slot in names_; other numbers are asked anew each time.
  if (genre_id < 0 || genre_id > 255) return table_.NameOf(genre_id);
  auto& name = names_[static_cast<std::size_t>(genre_id)];
  // An empty outer optional means not asked yet; a filled one may hold "no name", so misses are
  // remembered too.
  if (!name) name = table_.NameOf(genre_id);
  return *name;
}

std::optional<int> CachedGenreTable::IdOf(std::string_view name) {
  const auto known = ids_.find(std::string(name));
  if (known != ids_.end()) return known->second;
  const std::optional<int> id = table_.IdOf(name);
  ids_.emplace(std::string(name), id);
  return id;
}

}  // namespace kvo::maintenance
