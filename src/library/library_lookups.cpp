#include "library/library_lookups.h"

#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/db/database.h"

namespace kvo::library {
namespace {

// A track number given as text, as the query compares it with Track.
double TrackNumber(std::string_view text) {
  if (!IsNumeric(text)) throw VbError(kErrTypeMismatch, "Data type mismatch in criteria expression.");
  return ToDouble(Variant(text));
}

// Runs `lookup` on a read-only connection of its own; a failure is logged
// under `routine` and gives `fallback`.
template <class Result, class Lookup>
Result Trapped(const std::string& path, const LibraryLog& log, std::string_view routine, Result fallback,
               Lookup&& lookup) noexcept {
  try {
    db::Database db = db::Database::Open(path, db::OpenMode::kReadOnly);
    return lookup(db);
  } catch (const std::exception& error) {
    log.Error(routine, error);
  } catch (...) {
    log.Error(routine, std::runtime_error("unknown error"));
  }
  return fallback;
}

}  // namespace

std::string GetLibraryLyrics(db::Database& db, std::string_view track_number, std::string_view cdjid) {
  if (track_number.empty() || cdjid.empty()) return {};
  db::Statement query =
      db.Prepare("SELECT Lyrics FROM Tracks WHERE Track = ? AND CDJID = ? COLLATE NOCASE");
  query.BindAll(TrackNumber(track_number), cdjid);
  if (!query.Step()) return {};
  std::string lyrics = query.GetText(0);
  if (lyrics.empty()) return std::string(kNoLyrics);
  return lyrics;
}

db::RecordSet EmptyPlaylistSelection() {
  return db::RecordSet({{"Filename", db::FieldType::kText, 255}, {"type", db::FieldType::kText, 255}});
}

db::RecordSet BufferPlaylistSelection(db::Database& db) {
  db::RecordSet playlists = EmptyPlaylistSelection();
  // The setup window stores Type without its dot ("pla"), the maintenance
  // program's generated playlists with it (".pla"): readers see it without.
  db::Statement query = db.Prepare(
      "SELECT Filename, CASE WHEN Type LIKE '.%' THEN substr(Type, 2) ELSE Type END FROM Playlists WHERE Browser <> 0");
  while (query.Step()) playlists.Append({query.GetValue(0), query.GetValue(1)});
  playlists.MoveFirst();
  return playlists;
}

std::string GetCDJID(db::Database& db, std::string_view artist, std::string_view title) {
  const auto value =
      db.ExecuteScalar("SELECT CDJID FROM Albums WHERE kvo_fold(Artist) = kvo_fold(?) AND kvo_fold(Title) = kvo_fold(?)",
                       artist, title);
  return value ? value->AsText() : std::string();
}

std::string GetSoundFile(db::Database& db, std::string_view cdjid, std::string_view track) {
  const auto value = db.ExecuteScalar("SELECT SoundFile FROM Tracks WHERE CDJID = ? COLLATE NOCASE AND Track = ?",
                                      cdjid, TrackNumber(track));
  return value ? value->AsText() : std::string();
}

std::int16_t GetTrackNum(db::Database& db, std::string_view cdjid, std::string_view title) {
  const auto value = db.ExecuteScalar(
      "SELECT Track FROM Tracks WHERE CDJID = ? COLLATE NOCASE AND kvo_fold(Title) = kvo_fold(?)", cdjid, title);
  if (!value || value->IsNull()) return 0;
  return CheckedInteger(value->AsInt());
}

std::string LibraryLookups::GetLibraryLyrics(std::string_view track_number, std::string_view cdjid) const {
  if (track_number.empty() || cdjid.empty()) return {};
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
