/*
 * Filters, sorts and lists the in-memory playlist rows. Filtering hands out pointers into the
 * set's own vector, so callers update the rows in place.
 */
#include "maintenance/phase_state/playlist_work_set.h"

#include <algorithm>

#include "maintenance/window/logger.h"

namespace kvo::maintenance {
namespace {

std::string Text(const std::optional<std::int32_t>& value) { return value ? std::to_string(*value) : std::string(); }
std::string Text(const std::optional<std::string>& value) { return value.value_or(std::string()); }

}  // namespace

const std::vector<std::string>& PlaylistWorkSet::FieldNames() {
  static const std::vector<std::string> names = {"ID", "Track", "Artist", "CDJID",
                                                 "Genre", "Playlist", "Processed", "Random"};
  return names;
}

// The pointers hold until the vector changes: adding a row may move the rows, and Sort puts other
// rows behind the same pointers.
std::vector<PlaylistWorkRow*> PlaylistWorkSet::Filter(const std::function<bool(const PlaylistWorkRow&)>& keep) {
  std::vector<PlaylistWorkRow*> result;
  for (auto& row : rows_) {
    if (keep(row)) result.push_back(&row);
  }
  return result;
}

void PlaylistWorkSet::Sort(const std::function<bool(const PlaylistWorkRow&, const PlaylistWorkRow&)>& less) {
  std::stable_sort(rows_.begin(), rows_.end(), less);
}

// The previous set is destroyed here, and pointers from its Filter with it.
void BuildORsRecordset(std::unique_ptr<PlaylistWorkSet>& ORs) { ORs = std::make_unique<PlaylistWorkSet>(); }

void showORs(Logger& log, const PlaylistWorkSet& ORs, const std::string& caption) {
  for (const auto& row : ORs.Rows()) {
    // A row with ID 7, Track 3, CDJID X1, Processed 0 and the rest null gives ",7,3,,X1,,,0,".
    const std::string message = "," + Text(row.ID) + "," + Text(row.Track) + "," + Text(row.Artist) + "," +
                                Text(row.CDJID) + "," + Text(row.Genre) + "," + Text(row.Playlist) + "," +
                                Text(row.Processed) + "," + Text(row.Random);
    log.WriteHostLog("ORs " + caption, message);
  }
}

}  // namespace kvo::maintenance
