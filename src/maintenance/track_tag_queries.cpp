/*
 * Answers tag look-ups from rows held in memory and writes tag values back to the Tracks table.
 * The constructor loads the rows under a key folded from artist, album and title; Find serves the
 * read and the tag update, and remembers its last hit, since the two tend to ask for the same
 * track in turn. Changes go through Write, which updates the database first and the held row after
 * it, so the two stay in step. GetID3Genre stands apart and queries the database at each call.
 */
#include "maintenance/track_tag_queries.h"

#include "common/text.h"
#include "common/vb.h"
#include "common/variant.h"
#include "maintenance/batched_transaction.h"
#include "maintenance/folded_key.h"
#include "maintenance/logger.h"
#include "maintenance/name_cleaners.h"
#include "maintenance/reconcile_marks.h"
#include "maintenance/track_rows.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

// Loading, looking up and moving a row must all build the key here, or a row stored under one form
// of a name would not be found by another.
std::string TrackTagQueries::Key(std::string_view artist, std::string_view album, std::string_view title) {
  return FoldedKey({artist, album, title});
}

// In the UPDATE a null parameter keeps the stored column, so one statement serves each mix of
// changed values; it cannot set a column back to NULL.
TrackTagQueries::TrackTagQueries(Logger& log, db::Database& db, BatchedTransaction& batch, ReconcileMarks* marks)
    : log_(log),
      batch_(batch),
      marks_(marks),
      update_(db.Prepare("UPDATE Tracks SET SoundFile = coalesce(?, SoundFile), Title = coalesce(?, Title), "
                         "Track = coalesce(?, Track), Minutes = coalesce(?, Minutes), Seconds = coalesce(?, Seconds) "
                         "WHERE ID = ?")) {
  // The inner join leaves out tracks without an album row, so no look-up here finds them.
  db::Statement tracks = db.Prepare(
      "SELECT Tracks.ID, Albums.Artist, Albums.Title, Tracks.Title, Tracks.Track, Tracks.Minutes, Tracks.Seconds "
      "FROM Tracks INNER JOIN Albums ON Tracks.CDJID = Albums.CDJID ORDER BY Tracks.ID");
  while (tracks.Step()) {
    Row row{tracks.GetInt(0), std::nullopt, std::nullopt, std::nullopt};
    if (!tracks.IsNull(4)) row.track = tracks.GetInt(4);
    if (!tracks.IsNull(5)) row.minutes = tracks.GetInt(5);
    if (!tracks.IsNull(6)) row.seconds = tracks.GetInt(6);
    rows_.emplace(Key(tracks.GetText(1), tracks.GetText(2), tracks.GetText(3)), row);
  }
}

TrackTagQueries::Rows::iterator TrackTagQueries::Find(std::string_view artist, std::string_view album,
                                                      std::string_view title) {
  // Compares the names exactly as given, which spares folding them again; a different spelling
  // takes the full look-up. Misses are not remembered.
  if (found_ && found_->artist == artist && found_->album == album && found_->title == title) return found_->row;
  const auto row = rows_.find(Key(artist, album, title));
  if (row == rows_.end()) {
    found_.reset();
  } else {
    found_.emplace(Found{std::string(artist), std::string(album), std::string(title), row});
  }
  return row;
}

std::string TrackTagQueries::GetID3TrackInfo(std::string_view artist, std::string_view album, std::string_view title) {
  const TrackInfo info = ID3TrackInfo(artist, album, title);
  return info.length + "|" + info.track;
}

TrackTagQueries::TrackInfo TrackTagQueries::ID3TrackInfo(std::string_view artist, std::string_view album,
                                                         std::string_view title) {
  const auto found = Find(artist, album, title);
  if (found == rows_.end()) return {};
  const Row& row = found->second;
  const std::int64_t minutes = row.minutes.value_or(0);
  const std::int64_t seconds = row.seconds.value_or(0);
  TrackInfo info;
  // Null minutes or seconds count as 0: 3 minutes 25 seconds give "205", and a track with neither
  // gives an empty length, not "0".
  if (minutes > 0 || seconds > 0) info.length = std::to_string(minutes * 60 + seconds);
  std::optional<std::int64_t> track = row.track;
  // A mark overrides the stored number, even a null one, so a marked track reads "0" while an
  // unmarked track without a number reads "".
  if (marks_ != nullptr && marks_->TrackMarked(row.id)) track = 0;
  if (track) info.track = std::to_string(*track);
  return info;
}

void TrackTagQueries::Write(Rows::iterator found, std::string_view artist,
                            std::string_view album, const db::Value& sound_file, const db::Value& title,
                            std::optional<std::int64_t> track, std::optional<int> length) {
  // Works on a copy, so that a failing UPDATE leaves the held row as the database still has it.
  Row row = found->second;
  db::Value minutes;
  db::Value seconds;
  db::Value number;
  bool changes = !sound_file.IsNull() || !title.IsNull();
  if (track) {
    changes = changes || row.track != track;
    row.track = *track;
    number = *track;
  }
  // Splits the seconds: 125 becomes 2 minutes 5 seconds. A stored null differs from 0, so a length
  // of 0 is still written over nulls.
  if (length) {
    const std::int64_t new_minutes = *length / 60;
    const std::int64_t new_seconds = *length % 60;
    changes = changes || row.minutes != new_minutes || row.seconds != new_seconds;
    row.minutes = new_minutes;
    row.seconds = new_seconds;
    minutes = new_minutes;
    seconds = new_seconds;
  }
  if (changes) {
    batch_.Write();
    update_.Reset();
    update_.BindAll(sound_file, title, number, minutes, seconds, row.id);
    update_.Execute();
  }
  // Runs even when no UPDATE was needed: a marked track may already store the very number being
  // set, yet is read as 0 while the mark stands.
  if (track && marks_ != nullptr) marks_->TrackSet(row.id);
  if (title.IsNull()) {
    found->second = row;
  } else {
    // The remembered hit holds an iterator to this row, so it must go before the erase. The row
    // then moves to the key of its new title, where later look-ups must ask for it.
    found_.reset();
    rows_.erase(found);
    rows_.emplace(Key(artist, album, title.Text()), row);
  }
}

void TrackTagQueries::UpdateForID3Info(std::string_view library_path, std::string_view artist,
                                       std::string_view album, std::string_view title, bool title_differs,
                                       const std::vector<std::string>& parts) {
  ErrorTrap trap(log_, "Update for ID3 Info Error:");
  // The track is looked up by the title passed in, not by the tag's title, which becomes its name
  // only in Write.
  const auto found = Find(artist, album, title);
  if (found == rows_.end()) return;
  // Indexes without a bounds check, so each use below first tests the number of parts.
  const auto part = [&parts](std::size_t i) { return NoNamingNasties(parts[i]); };
  db::Value sound_file;
  db::Value new_title;
  if (title_differs && parts.size() > 1) {
    const std::string title_part = part(1);
    // With library "/music", artist "A", album "B" and tag title "C" this gives "/music/A/B/A -
    // C.mp3". Artist and album are the caller's, not the tag's.
    sound_file = std::string(library_path) + "/" + std::string(artist) + "/" + std::string(album) + "/" +
                 std::string(artist) + " - " + title_part + ".mp3";
    new_title = title_part;
  }
  std::optional<std::int64_t> track;
  trap.Line(50, [&] {
    if (parts.size() > 7) {
      // Text that is not numeric leaves the track unset, and so the stored number as it is.
      if (const std::string number = part(7); IsNumeric(number)) track = ToInteger(Variant(number));
    }
  });
  std::optional<int> length;
  if (parts.size() > 5) {
    // A negative result means no length to write; 0 is accepted as a length.
    if (const int seconds = LengthInComment(part(5)); seconds >= 0) length = seconds;
  }
  trap.Line(70, [&] { Write(found, artist, album, sound_file, new_title, track, length); });
}

// Passes null for sound file and title, so the row keeps its key and a hit remembered by Find
// stays valid.
bool TrackTagQueries::SetTrack(std::string_view artist, std::string_view album, std::string_view title,
                               std::int16_t track) {
  const auto found = rows_.find(Key(artist, album, title));
  if (found == rows_.end()) return false;
  Write(found, artist, album, {}, {}, track, std::nullopt);
  return true;
}

bool TrackTagQueries::SetLength(std::string_view artist, std::string_view album, std::string_view title,
                                int seconds) {
  const auto found = rows_.find(Key(artist, album, title));
  if (found == rows_.end()) return false;
  Write(found, artist, album, {}, {}, std::nullopt, seconds);
  return true;
}

std::string GetID3Genre(Logger& log, db::Database& db, std::string_view artist, std::string_view album,
                        std::string_view song) {
  ErrorTrap trap(log, "Get ID3 Genre Error:");
  return trap.Value(
      10,
      [&] {
        // The lowest ID decides between several matching rows; no row gives an empty string.
        const auto genre = db.ExecuteScalar(
            "SELECT Genre FROM Spinner WHERE Artist = ? AND Album = ? AND Song = ? ORDER BY ID LIMIT 1", artist,
            album, song);
        return genre ? genre->AsText() : std::string();
      },
      std::string());
}

}  // namespace kvo::maintenance
