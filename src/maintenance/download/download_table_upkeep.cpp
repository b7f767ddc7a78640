/*
 * Keeps the download tables in step with the library tables. The two Populate functions share one
 * scheme: read what the library has, read what the download table has into a set of folded keys,
 * and insert what is missing. RefreshSpinner goes the other way, deleting rows without a matching
 * sound file and then merging rows with equal keys. Reads finish before writes begin, and the
 * writes pass through a BatchedTransaction whose final Commit is needed for the last ones.
 * PopulateSpinnerTracks also takes and returns readings held in PhaseState, so later phases need
 * not read the table again.
 */
#include "maintenance/download/download_table_upkeep.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/local_time.h"
#include "common/text.h"
#include "maintenance/download/download_genres.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/read_ahead/library_tracks.h"
#include "maintenance/run/library_form.h"
#include "maintenance/writes/batched_transaction.h"
#include "maintenance/writes/grouped_insert.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

// A name as the database compares it: without ASCII case; null as "".
std::string NameKey(const OptionalText& text) {
  std::string key;
  AppendNameKey(key, text.value_or(""));
  return key;
}

// The \x1f between the parts keeps them apart: artist "ab" with album "c" must not equal artist
// "a" with album "bc".
std::string TrackKey(const OptionalText& artist, const OptionalText& album, const OptionalText& song) {
  std::string key;
  AppendNameKey(key, artist.value_or(""));
  key += '\x1f';
  AppendNameKey(key, album.value_or(""));
  key += '\x1f';
  AppendNameKey(key, song.value_or(""));
  return key;
}

// Hash and equality of a set or map of texts that looks up string views.
struct TextHash {
  using is_transparent = void;
  // Hashing through string_view gives a string and a view of the same text the same hash, which
  // lookup by view depends on.
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
template <class Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// A null text is bound as a database null, not as "", although both give the same comparison key.
db::Value ValueOf(const OptionalText& text) { return text ? db::Value(*text) : db::Value(); }

// The genre phase 5 reads from a download file name: the second of the
// pieces the whole name is cut into at "-", when there are at least three.
std::string FilenameGenre(const OptionalText& filename) {
  if (!filename) return std::string(kOtherGenre);
  // The whole link can be cut because the scheme, host and folder hold no "-": the pieces are
  // everything up to "000", the genre, and "000.rm". An empty middle piece is returned as it is.
  const std::vector<std::string> pieces = Split(*filename, "-");
  return pieces.size() >= 3 ? pieces[1] : std::string(kOtherGenre);
}

}  // namespace

void PopulateSpinnerTracks(LibraryForm& form, PhaseState& shared) {
  ErrorTrap trap(form.Log(), "Populate Spininer Tracks Error:");
  form.Log().SetItem("1. Add Album info to Download Table");
  if (form.Abort().IsSet()) return;
  db::Database& db = form.Connection();

  // The folder reconciliation's reading of the two tables serves when no row changed since.
  std::optional<LibraryTracks> read_before = std::exchange(shared.library_tracks, std::nullopt);
  LibraryTracks library;
  trap.Line(20, [&] {
    if (read_before && read_before->Current(db)) {
      // Current decides whether the earlier reading still matches the database. It was taken out
      // of the shared state above, so it is used at most once.
      library = std::move(*read_before);
    } else {
      library.Read(shared.library_rows, db);
    }
  });
  // Also the way out when the reading failed and left the library empty.
  if (library.Tracks().empty()) return;

  // The download rows there are, and each artist's first file name, read once.
  TextSet present;
  TextMap<OptionalText> first_filename;
  trap.Line(30, [&] {
    std::string key;
    for (const DownloadRow& row : shared.library_rows.Downloads(db)) {
      key.clear();
      AppendNameKey(key, row.artist.value_or(""));
      // Marks where the artist ends in the joined key, so the artist can be looked up without
      // building a second string.
      const std::size_t artist_end = key.size();
      key += '\x1f';
      AppendNameKey(key, row.album.value_or(""));
      key += '\x1f';
      AppendNameKey(key, row.song.value_or(""));
      present.insert(key);
      // Views into key's buffer, so it is valid only until key changes in the next round; the map
      // therefore stores its own copy.
      const std::string_view artist(key.data(), artist_end);
      if (!first_filename.contains(artist)) first_filename.emplace(std::string(artist), row.filename);
    }
  });

  // Taken once, so all rows added by this run carry the same DownloadTime.
  const std::string now = LogTimestamp(form.Clock()());
  BatchedTransaction batch(db);
  std::optional<GroupedInsert> insert;
  trap.Line(40, [&] {
    // The 7 is the number of "?" in one row's values. Add below must pass seven values in column
    // order; Playcount, Playlist, Exclude and Include are constants in the text.
    insert.emplace(db, batch,
                   "INSERT INTO Spinner (DownloadTime, Filename, Artist, Album, Song, Length, Playcount, Playlist, "
                   "Genre, Exclude, Include) VALUES ",
                   "(?, ?, ?, ?, ?, ?, 0, '', ?, 0, 0)", 7);
  });
  // If building the insert threw, the optional is still empty and there is nothing to add rows
  // with.
  if (!insert) return;
  // A new row takes the genre of its artist's first download row, "other" when the artist has none: the
  // rows this phase adds name the genre they took, so each artist's genre stays as it was first looked up.
  struct AlbumDownload {
    std::string genre;
    std::string filename;
  };
  std::vector<std::optional<AlbumDownload>> album_downloads(library.Albums().size());
  // Works out an album's genre and link at its first missing track and keeps them for the rest. An
  // album whose tracks are all present costs no lookup.
  const auto download_of = [&](std::size_t album) -> const AlbumDownload& {
    std::optional<AlbumDownload>& known = album_downloads[album];
    if (!known) {
      const auto first = first_filename.find(NameKey(library.Albums()[album].artist));
      std::string genre = first == first_filename.end() ? std::string(kOtherGenre) : FilenameGenre(first->second);
      std::string filename = DownloadFileName(genre);
      known = AlbumDownload{std::move(genre), std::move(filename)};
    }
    return *known;
  };
  // The rows added, for the reading of the table that the later phases share.
  std::vector<DownloadRow> added;
  added.reserve(library.Tracks().size());
  bool all_written = true;
  std::string key;
  for (const LibraryTrack& track : library.Tracks()) {
    const LibraryAlbum& album = library.Albums()[track.album];
    // album.key has to be laid out like the keys in present, folded artist and album each followed
    // by \x1f, or existing rows would not be recognised and would be added again.
    key = album.key;
    AppendNameKey(key, track.song.value_or(""));
    if (present.contains(key)) continue;
    // Length is in seconds: 3 minutes 25 gives 205. Negative minutes, such as the -1 the file
    // import stores, mean an unknown length and give 0.
    const std::int64_t length = track.minutes < 0 ? 0 : track.minutes * 60 + track.seconds;
    const AlbumDownload& download = download_of(track.album);
    bool written = false;
    trap.Line(50, [&] {
      batch.Write();
      insert->Add(now, download.filename, ValueOf(album.artist), ValueOf(album.title), ValueOf(track.song), length,
                  download.genre);
      // Recorded only after Add returned, so a second library track with the same key is skipped,
      // while a failed one does not block it.
      present.insert(key);
      batch.UnitDone();
      // Set last: an exception anywhere above leaves it false.
      written = true;
    });
    all_written = all_written && written;
    if (written) {
      // Mirrors the values just inserted, except that the ID is given as 0 and not as the table's
      // own.
      added.push_back({0, download.filename, album.artist, album.title, track.song, download.genre,
                       IntColumn{false, 0}, IntColumn{false, 0}, IntColumn{false, length}});
    }
  }
  bool committed = false;
  trap.Line(60, [&] {
    batch.Commit();
    committed = true;
  });
  // One failed insert or a failed commit could make the list differ from the table, so it is
  // handed on only after complete success.
  if (committed && all_written) shared.library_rows.AddedDownloads(db, std::move(added));
}

void PopulateSpinnerArtist(LibraryForm& form) {
  ErrorTrap trap(form.Log(), "Populate Spinner Artist Error:");
  form.Log().SetItem("1. Add Artists to Download Table");
  if (form.Abort().IsSet()) return;
  db::Database& db = form.Connection();

  std::vector<OptionalText> artists;
  trap.Line(20, [&] {
    db::Statement read = db.Prepare("SELECT Artist FROM Albums GROUP BY Artist ORDER BY Artist");
    while (read.Step()) artists.push_back(TextOrNull(read, 0));
  });
  std::set<std::string> present;
  trap.Line(30, [&] {
    db::Statement read = db.Prepare("SELECT Artist FROM SpinnerArtist");
    while (read.Step()) present.insert(NameKey(TextOrNull(read, 0)));
  });
  BatchedTransaction batch(db);
  for (const OptionalText& artist : artists) {
    // Null and "" have the same key, so an artist row with either one covers both.
    if (present.contains(NameKey(artist))) continue;
    trap.Line(50, [&] {
      batch.Write();
      db.ExecuteCommand("INSERT INTO SpinnerArtist (Artist, ArtistID, ShortBio, LongBio) VALUES (?, '0', '', '')",
                        ValueOf(artist));
      // Keeps a later name that differs only in ASCII case from being inserted as a second row.
      present.insert(NameKey(artist));
      batch.UnitDone();
    });
  }
  trap.Line(60, [&] { batch.Commit(); });
}

void RefreshSpinner(LibraryForm& form) {
  ErrorTrap trap(form.Log(), "Refresh Spinner Error:");
  db::Database& db = form.Connection();
  struct Row {
    std::int64_t id = 0;
    OptionalText artist, album, song;
    std::int64_t playcount = 0;
  };
  std::vector<Row> rows;
  trap.Line(10, [&] {
    db::Statement read = db.Prepare("SELECT ID, Artist, Album, Song, Playcount FROM Spinner ORDER BY ID");
    while (read.Step()) {
      rows.push_back({read.GetInt(0), TextOrNull(read, 1), TextOrNull(read, 2), TextOrNull(read, 3), read.GetInt(4)});
    }
  });
  if (rows.empty()) return;

  form.Log().SetItem("1. Verify Download Tracks are in Database");
  if (form.Abort().IsSet()) return;
  // The library's files by their last components ("artist/album/artist - song.mp3"),
  // keyed by the number of separators, without case and with "\" read as "/".
  std::vector<std::string> sound_files;
  trap.Line(20, [&] {
    db::Statement read = db.Prepare("SELECT SoundFile FROM Tracks WHERE SoundFile IS NOT NULL");
    while (read.Step()) sound_files.push_back(ToLowerAscii(ReplaceAll(read.GetText(0), "\\", "/")));
  });
  std::map<std::size_t, std::set<std::string>> endings;
  // Tells whether some sound file ends in the given path. The set for each separator count is
  // built on first need, since a "/" inside a name adds components: "AC/DC" as artist gives 4
  // separators instead of 2.
  const auto backed = [&](const std::string& ending) {
    const std::size_t separators = static_cast<std::size_t>(std::count(ending.begin(), ending.end(), '/'));
    auto [found, added] = endings.try_emplace(separators);
    if (added) {
      for (const std::string& file : sound_files) {
        std::size_t start = file.size();
        std::size_t seen = 0;
        // Walks back until one separator more than the ending holds. For 2 separators,
        // "/music/abba/gold/abba - sos.mp3" stops at the "/" after "music" and yields
        // "abba/gold/abba - sos.mp3".
        while (start > 0 && seen <= separators) {
          if (file[--start] == '/') ++seen;
        }
        // A path with too few separators to cut is kept whole.
        found->second.insert(seen > separators ? file.substr(start + 1) : file);
      }
    }
    return found->second.contains(ending);
  };

  BatchedTransaction batch(db);
  std::vector<Row> kept;
  for (const Row& row : rows) {
    // A row with a null part cannot name a file, so it is deleted without a lookup.
    const bool complete = row.artist && row.album && row.song;
    if (complete &&
        backed(ToLowerAscii(*row.artist + "/" + *row.album + "/" + *row.artist + " - " + *row.song + ".mp3"))) {
      kept.push_back(row);
      continue;
    }
    trap.Line(40, [&] {
      batch.Write();
      db.ExecuteCommand("DELETE FROM Spinner WHERE ID = ?", row.id);
      batch.UnitDone();
    });
  }
  trap.Line(50, [&] { batch.Commit(); });

  // Duplicates: the first row of each group stays and takes the others' play counts.
  std::map<std::string, std::vector<const Row*>> groups;
  // The groups point into kept, which must not grow or be reordered from here on. Rows were read
  // by ID, so the front of each group has the lowest ID.
  for (const Row& row : kept) groups[TrackKey(row.artist, row.album, row.song)].push_back(&row);
  std::erase_if(groups, [](const auto& group) { return group.second.size() < 2; });
  if (groups.empty()) return;
  form.Log().SetItem("2. Remove Download Track Duplicates");
  if (form.Abort().IsSet()) return;
  for (const auto& entry : groups) {
    const std::vector<const Row*>& group = entry.second;
    std::int64_t added = 0;
    for (std::size_t i = 1; i < group.size(); ++i) {
      trap.Line(70, [&] {
        batch.Write();
        db.ExecuteCommand("DELETE FROM Spinner WHERE ID = ?", group[i]->id);
        // Added after the delete succeeded, so a duplicate that could not be removed does not have
        // its plays counted twice.
        added += group[i]->playcount;
      });
    }
    trap.Line(80, [&] {
      batch.Write();
      db.ExecuteCommand("UPDATE Spinner SET Playcount = ? WHERE ID = ?", group.front()->playcount + added,
                        group.front()->id);
      // The unit ends only here, so the deletes of a group and the new count of its surviving row
      // belong to one unit. Plays of 5, 2 and 1 leave one row with 8.
      batch.UnitDone();
    });
  }
  trap.Line(90, [&] { batch.Commit(); });
}

}  // namespace kvo::maintenance
