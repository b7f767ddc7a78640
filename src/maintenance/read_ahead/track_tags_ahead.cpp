/*
 * Reads the tracks in the background and hands them over only if the change stamp taken before the
 * read still matches one taken after it.
 */
#include "maintenance/read_ahead/track_tags_ahead.h"

#include <exception>
#include <utility>

#include "maintenance/read_ahead/read_ahead_connection.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

TrackTagsAhead::TrackTagsAhead(db::Database& run) {
  try {
    // Taken before the read starts, so a change made while it runs shows as a different stamp.
    started_ = db::ChangeStamp::Of(run);
    tracks_ = ReadOnOwnConnection(run, TrackTagQueries::Read);
    if (!tracks_.valid()) started_.reset();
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
    // get() empties the future, so a second Take returns nothing.
    TrackTagQueries::TracksByAlbum tracks = tracks_.get();
    if (db::InTransaction(run) || db::ChangeStamp::Of(run) != *started_) return std::nullopt;
    return tracks;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kvo::maintenance
