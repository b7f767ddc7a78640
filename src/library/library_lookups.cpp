/*
 * Puts a failure-proof front on the shared library queries. Each method wraps the free function of
 * the same name in a lambda and passes it to Trapped with a routine name for the log and a
 * fallback result. No connection outlives a call, so the calls share only the path and the log.
 */
#include "library/library_lookups.h"

#include "common/trap.h"
#include "platform/db/database.h"

namespace kvo::library {
namespace {

// Runs `lookup` on a read-only connection of its own; a failure is logged
// under `routine` and gives `fallback`.
template <class Result, class Lookup>
Result Trapped(const std::string& path, const LibraryLog& log, std::string_view routine, Result fallback,
               Lookup&& lookup) noexcept {
  // The fallback is in place from the start and is replaced only once the lookup has returned, so
  // a throw from Open or from the query leaves it as it was.
  Result result = std::move(fallback);
  RunTrapped(
      [&] {
        db::Database db = db::Database::Open(path, db::OpenMode::kReadOnly);
        // The result must own its data, because `db` is destroyed when this lambda ends.
        result = lookup(db);
      },
      [&](const std::exception& error) { log.Error(routine, error); });
  return result;
}

}  // namespace

std::string LibraryLookups::GetLibraryLyrics(std::string_view track_number, std::string_view cdjid) const {
  if (track_number.empty() || cdjid.empty()) return {};
  // The library:: prefix is needed: inside the class the plain name would find this member and
  // hide the free function.
  return Trapped<std::string>(database_path_, log_, "lyrics", {},
                              [&](db::Database& db) { return library::GetLibraryLyrics(db, track_number, cdjid); });
}

db::RecordSet LibraryLookups::BufferPlaylistSelection() const {
  return Trapped<db::RecordSet>(database_path_, log_, "BufferPlaylistSelection", EmptyPlaylistSelection(),
                                [](db::Database& db) { return library::BufferPlaylistSelection(db); });
}

std::string LibraryLookups::GetCDJID(std::string_view artist, std::string_view title) const {
  return Trapped<std::string>(database_path_, log_, "GetCDJID", {},
                              [&](db::Database& db) { return library::GetCDJID(db, artist, title); });
}

std::string LibraryLookups::GetSoundFile(std::string_view cdjid, std::string_view track) const {
  return Trapped<std::string>(database_path_, log_, "GetSoundFile", {},
                              [&](db::Database& db) { return library::GetSoundFile(db, cdjid, track); });
}

std::int16_t LibraryLookups::GetTrackNum(std::string_view cdjid, std::string_view title) const {
  return Trapped<std::int16_t>(database_path_, log_, "GetTrackNum", 0,
                               [&](db::Database& db) { return library::GetTrackNum(db, cdjid, title); });
}

}  // namespace kvo::library
