#include "maintenance/tags/genre_table.h"

#include "platform/db/database.h"

namespace kvo::maintenance {

std::optional<std::string> DatabaseGenreTable::NameOf(int genre_id) {
  auto value = database_.ExecuteScalar("SELECT Genre FROM SpinnerGenre WHERE GenreID = ? ORDER BY ID", genre_id);
  if (!value || value->IsNull()) return std::nullopt;
  return value->AsText();
}

std::optional<int> DatabaseGenreTable::IdOf(std::string_view name) {
  auto value = database_.ExecuteScalar("SELECT GenreID FROM SpinnerGenre WHERE Genre = ? ORDER BY ID", name);
  if (!value || value->IsNull()) return std::nullopt;
  return static_cast<int>(value->AsInt());
}

}  // namespace kvo::maintenance
