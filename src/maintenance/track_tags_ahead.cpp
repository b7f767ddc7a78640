#include "maintenance/track_tags_ahead.h"

#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <utility>

#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

TrackTagQueries::TracksByAlbum ReadFrom(const std::filesystem::path& database) {
  db::Database reader = db::Database::Open(database, db::OpenMode::kReadOnly);
  return TrackTagQueries::Read(reader);
}

}  // namespace

TrackTagsAhead::TrackTagsAhead(db::Database& run) {
  // Rows written in a transaction still open would not be seen by the reader.
  if (sqlite3_get_autocommit(run.Handle()) == 0) return;
  try {
    started_ = DatabaseStamp::Of(run);
    tracks_ = std::async(std::launch::async, ReadFrom, run.Path());
  } catch (const std::exception&) {
    started_.reset();  // the tag check reads the tracks itself
  }
}

TrackTagsAhead::~TrackTagsAhead() {
  if (tracks_.valid()) tracks_.wait();
}

std::optional<TrackTagQueries::TracksByAlbum> TrackTagsAhead::Take(db::Database& run) {
  if (!started_ || !tracks_.valid()) return std::nullopt;
  try {
    TrackTagQueries::TracksByAlbum tracks = tracks_.get();
    if (sqlite3_get_autocommit(run.Handle()) == 0 || DatabaseStamp::Of(run) != *started_) return std::nullopt;
    return tracks;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kvo::maintenance
