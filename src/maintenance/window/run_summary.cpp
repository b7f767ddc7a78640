/*
 * Puts a run's counts into one line of text, with albums and tracks sharing one form: 2 added and
 * 1 removed give "albums: 2 added, 1 removed, 0 renamed". Counts of zero are written out too.
 */
#include "maintenance/window/run_summary.h"

namespace kvo::maintenance {
namespace {

std::string RowsText(const char* what, const RunSummary::Rows& rows) {
  return std::string(what) + ": " + std::to_string(rows.added) + " added, " + std::to_string(rows.removed) +
         " removed, " + std::to_string(rows.renamed) + " renamed";
}

}  // namespace

std::string RunSummary::Text() const {
  return RowsText("albums", albums) + "; " + RowsText("tracks", tracks) +
         "; music files: " + std::to_string(files_copied) + " copied, " + std::to_string(files_renamed) + " renamed, " +
         std::to_string(files_deleted) + " deleted; playlist files: " + std::to_string(playlists_deleted) +
         " deleted; tags: " + std::to_string(tags_written) + " written";
}

}  // namespace kvo::maintenance
