/*
 * Writes playlist entries of the form "CDJID track" as an M3U list, taking titles, lengths and
 * file names from table Tracks. WriteEntries holds the only loop and receives the track lookup and
 * the track writer as functions. One WritePlaAsM3u overload queries the database for each track,
 * the other uses a PlaTrackTable read beforehand. PlaTrackTable repeats the queries' matching
 * rules in code, so a change to one side belongs in the other too.
 */
#include "library/pla_to_m3u.h"

#include <functional>
#include <vector>

#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "library/track_queries.h"
#include "m3u/m3u_track_writer.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::library {
namespace {

// Compared as text before any conversion; read as a number, -1 would become track 0.
constexpr std::string_view kWholeAlbum = "-1";

// The entry loop of WritePlaAsM3u, with the tracks found by `album_tracks`
// (the numbers of an album's tracks) and written by `write_track`.
void WriteEntries(std::ostream& out, std::span<const std::string> entries, const PlaStepRunner& run,
                  const std::function<std::vector<std::int64_t>(const std::string&)>& album_tracks,
                  const std::function<void(const std::string&, std::int64_t)>& write_track) {
  m3u::WriteM3uHeader(out);
  for (const std::string& entry : entries) {
    const std::vector<std::string> parts = Split(entry, " ");
    // An entry that is not two non-empty parts is skipped without a call to `run`, so the caller
    // is not told of it.
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) continue;
    const std::string& cdjid = parts[0];
    std::vector<std::int64_t> tracks;
    if (parts[1] == kWholeAlbum) {
      run(PlaStep::kAlbumTracks, cdjid, 0, [&] { tracks = album_tracks(cdjid); });
    } else {
      // An entry's number is one below the table's: "0" means track 1 and "4" means track 5.
      run(PlaStep::kTrackNumber, cdjid, 0, [&] { tracks.push_back(std::int64_t{ToInteger(Variant(parts[1]))} + 1); });
    }
    // If the step above failed and `run` did not pass the exception on, `tracks` is still empty
    // and the entry writes nothing.
    for (const std::int64_t track : tracks) {
      run(PlaStep::kTrack, cdjid, track, [&] { write_track(cdjid, track); });
    }
  }
}

}  // namespace

std::int32_t TrackLength(const db::Value& minutes, const db::Value& seconds) {
  if (minutes.IsNull() || seconds.IsNull()) return kUnknownLength;
  // Each part is rounded by itself, halves to the even number: 2.5 minutes and 30.5 seconds give 2
  // * 60 + 30 = 150. The longest length that fits is 546 minutes and 7 seconds, 32767.
  const double length = BankersRound(minutes.AsDouble()) * 60 + BankersRound(seconds.AsDouble());
  if (length <= 0) return kUnknownLength;
  // The length is a 16-bit number: a longer one overflows.
  if (length > 32767) throw VbError(kErrOverflow, "Overflow");
  return static_cast<std::int32_t>(length);
}

bool WriteTrackAsM3u(db::Database& db, std::ostream& out, std::string_view cdjid, std::int64_t track) {
  return db::Doing("read table Tracks", [&] {
    db::Statement query = db.Prepare(
        "SELECT Title, Artist, Minutes, Seconds, SoundFile FROM Tracks WHERE CDJID = ? COLLATE NOCASE AND Track = ?");
    query.BindAll(cdjid, static_cast<long long>(track));
    if (!query.Step()) return false;
    const std::string sound_file = query.GetText(4);
    // Only the first row returned counts; a duplicate with a sound file is not looked for.
    if (sound_file.empty()) return false;
    // Worked out before anything is written, so a length that overflows leaves no partial entry in
    // `out`.
    const std::int32_t length = TrackLength(query.GetValue(2), query.GetValue(3));
    m3u::WriteM3uTrack(out, length, query.GetText(1), query.GetText(0), sound_file);
    return true;
  });
}

void WritePlaAsM3u(db::Database& db, std::ostream& out, std::span<const std::string> entries,
                   const PlaStepRunner& run) {
  // The result of WriteTrackAsM3u is dropped: a track without a row or a sound file is left out
  // and the list goes on.
  WriteEntries(
      out, entries, run, [&](const std::string& cdjid) { return AlbumTrackNumbers(db, cdjid); },
      [&](const std::string& cdjid, std::int64_t track) { WriteTrackAsM3u(db, out, cdjid, track); });
}

PlaTrackTable PlaTrackTable::Read(db::Database& db) {
  PlaTrackTable table;
  db::Doing("read table Tracks", [&] {
    // A CDJID compares with an entry's text only when it is a text.
    db::Statement rows = db.Prepare(
        "SELECT CDJID, Track, Minutes, Seconds, Title, Artist, SoundFile FROM Tracks WHERE typeof(CDJID) = 'text' "
        "ORDER BY ID");
    // Rows arrive by rising ID and keep that order within their album, so the first match in
    // WriteTrack is the one with the lowest ID.
    while (rows.Step()) {
      // SQLite's NOCASE folds ASCII letters only, so a key lowered the same way matches the same
      // CDJIDs as the query.
      table.albums_[ToLowerAscii(rows.GetTextView(0))].push_back(
          {rows.GetValue(1), rows.GetValue(2), rows.GetValue(3), rows.GetText(4), rows.GetText(5), rows.GetText(6)});
    }
  });
  return table;
}

const std::vector<PlaTrackTable::Row>* PlaTrackTable::Album(std::string_view cdjid) const {
  const auto found = albums_.find(ToLowerAscii(cdjid));
  return found == albums_.end() ? nullptr : &found->second;
}

bool PlaTrackTable::WriteTrack(std::ostream& out, std::string_view cdjid, std::int64_t track) const {
  const std::vector<Row>* album = Album(cdjid);
  if (album == nullptr) return false;
  // Track = ? holds for a whole number stored as one: the first such row counts.
  for (const Row& row : *album) {
    if (!row.track.IsInt() || row.track.AsInt() != track) continue;
    if (row.sound_file.empty()) return false;
    const std::int32_t length = TrackLength(row.minutes, row.seconds);
    m3u::WriteM3uTrack(out, length, row.artist, row.title, row.sound_file);
    return true;
  }
  return false;
}

std::vector<std::int64_t> PlaTrackTable::AlbumTrackNumbers(std::string_view cdjid) const {
  std::vector<std::int64_t> tracks;
  if (const std::vector<Row>* album = Album(cdjid)) {
    for (const Row& row : *album) {
      // A stored fraction is cut to its whole part, as the query's reading gives it.
      if (row.track.IsInt()) tracks.push_back(row.track.AsInt());
      // A stored 2.7 gives 2, and WriteTrack then looks for a row whose Track is the whole number
      // 2. A null or a text adds nothing.
      if (row.track.IsDouble()) tracks.push_back(static_cast<std::int64_t>(row.track.AsDouble()));
    }
  }
  return tracks;
}

// Runs no query, so one Read can serve many lists; changes made to Tracks after that Read do not
// show.
void WritePlaAsM3u(const PlaTrackTable& tracks, std::ostream& out, std::span<const std::string> entries,
                   const PlaStepRunner& run) {
  WriteEntries(
      out, entries, run, [&](const std::string& cdjid) { return tracks.AlbumTrackNumbers(cdjid); },
      [&](const std::string& cdjid, std::int64_t track) { tracks.WriteTrack(out, cdjid, track); });
}

}  // namespace kvo::library
