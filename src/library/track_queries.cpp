/*
 * Finds tracks in table Tracks, by an album's CDJID with a track number or title, or by sound
 * file. Numbers that arrive as text go through TrackNumber first, so that the database compares
 * Track with a number. The queries run inside db::Doing, which tells a failure what was being
 * read. A lookup without a matching row answers with an empty result or 0 instead of throwing.
 */
#include "library/track_queries.h"

#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::library {
namespace {

// A track number given as text, as the query compares it with Track.
double TrackNumber(std::string_view text) {
  // Checked before the conversion, so text such as "abc" ends in a type mismatch and never reaches
  // a query.
  if (!IsNumeric(text)) throw VbError(kErrTypeMismatch, "Data type mismatch in criteria expression.");
  return ToDouble(Variant(text));
}

// What these queries do, as a failure tells it.
constexpr std::string_view kReadTracks = "read table Tracks";

}  // namespace

std::string GetLibraryLyrics(db::Database& db, std::string_view track_number, std::string_view cdjid) {
  // Answered before TrackNumber runs, so an empty number is no error here.
  if (track_number.empty() || cdjid.empty()) return {};
  return db::Doing(kReadTracks, [&]() -> std::string {
    db::Statement query = db.Prepare("SELECT Lyrics FROM Tracks WHERE Track = ? AND CDJID = ? COLLATE NOCASE");
    // The values follow the order of the question marks: Track first, then CDJID, the reverse of
    // GetSoundFile.
    query.BindAll(TrackNumber(track_number), cdjid);
    if (!query.Step()) return {};
    std::string lyrics = query.GetText(0);
    // The track exists here, so the caller can tell missing lyrics from a missing track, which
    // gives empty text.
    if (lyrics.empty()) return std::string(kNoLyrics);
    return lyrics;
  });
}

std::string GetSoundFile(db::Database& db, std::string_view cdjid, std::string_view track) {
  // Converted ahead of the query, outside db::Doing, so a bad number throws before the database is
  // asked.
  const double number = TrackNumber(track);
  const auto value = db::Doing(kReadTracks, [&] {
    return db.ExecuteScalar("SELECT SoundFile FROM Tracks WHERE CDJID = ? COLLATE NOCASE AND Track = ?", cdjid, number);
  });
  return value ? value->AsText() : std::string();
}

std::int16_t GetTrackNum(db::Database& db, std::string_view cdjid, std::string_view title) {
  const auto value = db::Doing(kReadTracks, [&] {
    return db.ExecuteScalar(
        "SELECT Track FROM Tracks WHERE CDJID = ? COLLATE NOCASE AND kvo_fold(Title) = kvo_fold(?)", cdjid, title);
  });
  if (!value || value->IsNull()) return 0;
  // The result has 16 bits, so the value goes through CheckedInteger rather than a plain cast.
  return CheckedInteger(value->AsInt());
}

std::vector<std::int64_t> AlbumTrackNumbers(db::Database& db, std::string_view cdjid) {
  return db::Doing(kReadTracks, [&] {
    std::vector<std::int64_t> tracks;
    db::Statement rows = db.Prepare("SELECT Track FROM Tracks WHERE CDJID = ? COLLATE NOCASE ORDER BY ID");
    rows.BindAll(cdjid);
    while (rows.Step()) {
      // Rows whose Track is null or text are passed over: 1, null, 3 gives 1, 3. Repeated numbers
      // stay.
      if (rows.GetValue(0).IsNumber()) tracks.push_back(rows.GetInt(0));
    }
    return tracks;
  });
}

std::optional<SoundFileEntry> FindSoundFileEntry(db::Database& db, std::string_view sound_file) {
  return db::Doing("read tables Albums and Tracks", [&]() -> std::optional<SoundFileEntry> {
    db::Statement query = db.Prepare(
        "SELECT Albums.CDJID, Albums.Title, Albums.Artist, Albums.ImageFile, Tracks.Track "
        "FROM Albums INNER JOIN Tracks ON Albums.CDJID = Tracks.CDJID WHERE Tracks.SoundFile = ?");
    query.BindAll(sound_file);
    if (!query.Step()) return std::nullopt;
    // The columns of the SELECT stand in the order of the struct's fields; change both together.
    return SoundFileEntry{query.GetText(0), query.GetText(1), query.GetText(2), query.GetText(3), query.GetText(4)};
  });
}

}  // namespace kvo::library
