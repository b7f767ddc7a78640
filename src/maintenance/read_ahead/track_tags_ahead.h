#pragma once

// The tag check's tracks (TrackTagQueries::Read) read ahead, on a thread of
// their own through a read-only connection, while the run's earlier phases
// go on. They are used only when no row of the database file changed after
// they were started, by the run's connection or another (total_changes,
// data_version); otherwise the tag check reads them itself, as before.

#include <future>
#include <optional>

#include "maintenance/tags/track_tag_queries.h"
#include "platform/db/connection_state.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class TrackTagsAhead {
 public:
  // Starts reading from the file of the run's connection `run` (when it
  // cannot, Take gives nothing). Never throws.
  explicit TrackTagsAhead(db::Database& run);
  // Waits for the thread.
  ~TrackTagsAhead();
  TrackTagsAhead(const TrackTagsAhead&) = delete;
  TrackTagsAhead& operator=(const TrackTagsAhead&) = delete;

  // Waits for the tracks; nothing when they could not be read or the file
  // changed after they were started. Never throws.
  std::optional<TrackTagQueries::TracksByAlbum> Take(db::Database& run);

 private:
  std::optional<db::ChangeStamp> started_;
  std::future<TrackTagQueries::TracksByAlbum> tracks_;
};

}  // namespace kvo::maintenance
