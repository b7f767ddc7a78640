#include "maintenance/tags/tag_writing.h"

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/cp1252.h"
#include "common/text.h"
#include "common/vb.h"
#include "maintenance/download/download_genres.h"
#include "maintenance/folders/folder_listing.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/id3/trailer_batch.h"
#include "maintenance/run/library_form.h"
#include "maintenance/tags/genre_table.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;
namespace {

// Every occurrence of `what` removed, found without regard to ASCII case.
std::string RemoveNoCase(std::string_view text, std::string_view what) {
  if (what.empty()) return std::string(text);
  const std::string lower_what = ToLowerAscii(what);
  std::string result;
  std::string_view rest = text;
  while (true) {
    const std::size_t at = ToLowerAscii(rest).find(lower_what);
    if (at == std::string::npos) break;
    result += rest.substr(0, at);
    rest.remove_prefix(at + what.size());
  }
  result += rest;
  return result;
}

std::string LengthComment(std::int64_t seconds) { return "Length='" + std::to_string(seconds) + "'"; }

// The first `count` characters of a text.
std::string LeftCharacters(std::string_view text, std::size_t count) {
  std::string result;
  std::size_t taken = 0;
  for (const char32_t c : Utf8CodePoints(text)) {
    if (taken++ == count) break;
    AppendUtf8(result, c);
  }
  return result;
}

std::size_t CharacterCount(std::string_view text) { return Utf8CodePoints(text).size(); }

// The genre code most frequent among the download file names, in their
// order: among codes of equal count the one that reached it first; when no
// code occurs twice, the first one. A name without a code counts under the
// code of the name before it. At most kMaxCodes different codes are tallied.
std::string MostFrequentGenre(const std::vector<std::optional<std::string>>& filenames) {
  constexpr std::size_t kMaxCodes = 11;
  std::vector<std::pair<std::string, int>> tally;
  std::size_t best = 0;
  int best_count = 0;
  std::string code;
  for (const auto& filename : filenames) {
    if (filename) {
      if (auto found = GenreCode(*filename)) code = *found;
    }
    std::size_t i = 0;
    while (i < tally.size() && tally[i].first != code) ++i;
    if (i < tally.size()) {
      if (++tally[i].second > best_count) {
        best = i;
        best_count = tally[i].second;
      }
    } else if (tally.size() < kMaxCodes) {
      tally.emplace_back(code, 1);
    }
  }
  return tally.empty() ? std::string() : tally[best].first;
}

}  // namespace

std::string LibraryFileTitle(std::string_view file_name, std::string_view artist) {
  return RemoveNoCase(RemoveNoCase(file_name, ".mp3"), std::string(artist) + " - ");
}

ExpectedTagQueries::ExpectedTagQueries(db::Database& db, const char* spinner, const char* tracks)
    : track_downloads_(db.Prepare(std::string("SELECT Filename, Length FROM ") + spinner +
                                  " WHERE Artist = ? AND Album = ? AND Song = ? ORDER BY ID")),
      artist_downloads_(db.Prepare(std::string("SELECT Filename FROM ") + spinner + " WHERE Artist = ? ORDER BY ID")),
      track_(db.Prepare(std::string("SELECT Track, Minutes, Seconds FROM ") + tracks +
                        " WHERE Artist = ?1 AND Album = ?2 AND Title = ?3 "
                        // Of names that differ only in letter case (two files, two folders) each finds its own.
                        "ORDER BY Artist = ?1 COLLATE BINARY AND Album = ?2 COLLATE BINARY DESC, "
                        "Title = ?3 COLLATE BINARY DESC, AlbumID, TrackID")) {}

// The albums' tracks as one table, in the names GetID3Info looks them up by.
constexpr const char* kTracksOfAlbums =
    "(SELECT Albums.ID AS AlbumID, Albums.Artist AS Artist, Albums.Title AS Album, Tracks.ID AS TrackID, "
    "Tracks.Title AS Title, Tracks.Track AS Track, Tracks.Minutes AS Minutes, Tracks.Seconds AS Seconds "
    "FROM Albums INNER JOIN Tracks ON Albums.CDJID = Tracks.CDJID)";

ExpectedTagQueries ExpectedTagQueries::OnTables(db::Database& db) { return {db, "Spinner", kTracksOfAlbums}; }

ExpectedTagQueries ExpectedTagQueries::OnIndexedCopies(db::Database& db) {
  // Copies in the connection's own temporary tables, their text compared
  // without case as the tables' columns compare it, indexed by the names
  // looked up: one look-up a file instead of a pass over each table.
  db.ExecuteScript(
      std::string("DROP TABLE IF EXISTS temp.id3_downloads; DROP TABLE IF EXISTS temp.id3_tracks;"
                  "CREATE TEMP TABLE id3_downloads (ID INTEGER, Artist TEXT COLLATE NOCASE, Album TEXT COLLATE NOCASE, "
                  "Song TEXT COLLATE NOCASE, Filename TEXT, Length INTEGER);"
                  "INSERT INTO id3_downloads SELECT ID, Artist, Album, Song, Filename, Length FROM main.Spinner;"
                  "CREATE INDEX temp.id3_downloads_song ON id3_downloads (Artist, Album, Song, ID);"
                  "CREATE INDEX temp.id3_downloads_artist ON id3_downloads (Artist, ID);"
                  "CREATE TEMP TABLE id3_tracks (AlbumID INTEGER, Artist TEXT COLLATE NOCASE, Album TEXT COLLATE NOCASE, "
                  "TrackID INTEGER, Title TEXT COLLATE NOCASE, Track, Minutes, Seconds);"
                  "INSERT INTO id3_tracks SELECT * FROM " +
                  std::string(kTracksOfAlbums) + ";"
                                                 "CREATE INDEX temp.id3_tracks_names ON id3_tracks (Artist, Album, Title);"));
  return {db, "temp.id3_downloads", "temp.id3_tracks"};
}

std::string ExpectedTagQueries::Get(Logger& log, std::string_view artist, std::string_view album,
                                    std::string_view title) {
  ErrorTrap trap(log, "GetID3Info Management");
  trap.SetDescriptionInMessage(true);
  std::string comment;
  std::vector<std::optional<std::string>> filenames;
  const auto read_filenames = [&](db::Statement& rows, bool first_gives_length) {
    bool first = true;
    while (rows.Step()) {
      if (first && first_gives_length && rows.GetInt(1) > 0) comment = LengthComment(rows.GetInt(1));
      first = false;
      filenames.push_back(rows.IsNull(0) ? std::nullopt : std::optional<std::string>(rows.GetText(0)));
    }
  };
  trap.Line(20, [&] {
    track_downloads_.Reset();
    track_downloads_.BindAll(artist, album, title);
    read_filenames(track_downloads_, true);
  });
  trap.Line(30, [&] {
    if (!filenames.empty()) return;
    artist_downloads_.Reset();
    artist_downloads_.BindAll(artist);
    read_filenames(artist_downloads_, false);
  });
  const std::string genre = MostFrequentGenre(filenames);

  std::string track;
  trap.Line(60, [&] {
    track_.Reset();
    track_.BindAll(artist, album, title);
    if (!track_.Step()) return;
    track = track_.GetText(0);
    const std::int64_t minutes = track_.GetInt(1);
    const std::int64_t seconds = track_.GetInt(2);
    if (minutes > 0 && seconds > 0) comment = LengthComment(minutes * 60 + seconds);
  });
  return Join({"TAG", std::string(title), std::string(artist), std::string(album), "", comment, "", track, genre}, "|");
}

std::string GetID3Info(Logger& log, db::Database& db, std::string_view artist, std::string_view album,
                       std::string_view title) {
  return ExpectedTagQueries::OnTables(db).Get(log, artist, album, title);
}

bool TagDiffers(const std::vector<std::string>& current, const std::vector<std::string>& expected) {
  for (std::size_t i = 0; i < kID3Widths.size(); ++i) {
    const std::string have = i < current.size() ? current[i] : std::string();
    const std::string want = i < expected.size() ? expected[i] : std::string();
    if (have.empty() && !want.empty()) return true;
    if (i == 7 && IsNumeric(have) && IsNumeric(want)) {
      if (ToDouble(Variant(have)) != ToDouble(Variant(want))) return true;
      continue;
    }
    const std::string cut(Trim(LeftCharacters(want, CharacterCount(have))));
    const std::string kept(Trim(have));
    if (i == 8 ? !EqualsNoCase(cut, kept) : cut != kept) return true;
  }
  return false;
}

namespace {

// One walk of the library's artist and album folders, its tags compared with
// what the database expects and the differing ones rewritten in batches.
class TagWalk {
 public:
  TagWalk(LibraryForm& form, ExpectedTagQueries& expected)
      : form_(form),
        log_(form.Log()),
        db_(form.Connection()),
        database_genres_(db_),
        genres_(database_genres_),
        expected_(expected),
        batch_(log_, form.TagJournal()) {}

  // Walks until its end or the Abort button; the queued tags are written and synced then.
  void Run() {
    Walk();
    batch_.Finish();
    form_.Summary().tags_written += batch_.Written();
  }

 private:
  void Walk() {
    const RunSettings& settings = form_.Settings();
    ErrorTrap trap(log_, "StoreID3");
    std::vector<fs::path> artists;
    trap.Line(10, [&] { artists = ListSubfolders(fs::path(settings.gLibraryRoot)); });
    // A folder reached again by another road is written by that road alone.
    const LibraryRoads& roads = form_.FolderRoads();
    std::size_t artist_number = 0;
    for (const fs::path& artist_folder : artists) {
      ++artist_number;
      const std::string artist = artist_folder.filename().string();
      bool excluded = !roads.Walks(artist_folder.native());
      for (const std::string& entry : settings.gExcludeArray) excluded = excluded || EqualsNoCase(entry, artist);
      if (excluded) continue;
      log_.SetItem("1. Writing ID3 for Artist: " + artist, {artist_number, artists.size()});
      if (form_.Abort().IsSet()) return;

      std::vector<fs::path> albums;
      trap.Line(20, [&] { albums = ListSubfolders(artist_folder); });
      for (const fs::path& album_folder : albums) {
        log_.LetPendingEventsRun();
        if (form_.Abort().IsSet()) return;
        if (!roads.Walks(album_folder.native())) continue;
        const std::string album = album_folder.filename().string();
        std::vector<fs::path> files;
        trap.Line(30, [&] { files = ListFiles(album_folder); });
        for (const fs::path& file : files) {
          log_.LetPendingEventsRun();
          if (form_.Abort().IsSet()) return;
          trap.Line(40, [&] { File(file, artist, album); });
        }
      }
    }
  }

  void File(const fs::path& file, const std::string& artist, const std::string& album) {
    const std::string title = LibraryFileTitle(file.filename().string(), artist);
    if (form_.Settings().gID3ActionOption &&
        !db_.ExecuteScalar("SELECT ID FROM SpinnerID3Differences WHERE Artist = ? AND Album = ? AND Track = ?", artist,
                           album, title)) {
      return;
    }
    const std::optional<FileTrailer> read = ReadTag(file.string());
    if (!read || !read->trailer) return;  // 128 bytes or fewer: no tag
    std::vector<std::string> current = Split(TagText(*read->trailer), "|");
    if (current.size() < 8) return;
    std::vector<std::string> expected = Split(expected_.Get(log_, artist, album, title), "|");
    current.resize(std::max(current.size(), kID3Widths.size()));
    expected.resize(std::max(expected.size(), kID3Widths.size()));
    // The file's genre, year and own comment are kept where the database has none.
    if (Trim(expected[8]).empty()) expected[8] = current[8];
    if (Trim(expected[4]).empty()) expected[4] = current[4];
    if (!Trim(current[5]).empty() && !current[5].starts_with("Length")) expected[5] = current[5];
    // Compared as they would be written: a character a tag cannot hold is "?" in it.
    for (std::size_t part = 1; part <= 5; ++part) expected[part] = AsWrittenInTag(expected[part]);
    if (!TagDiffers(current, expected)) return;
    if (std::optional<std::string> trailer = EncodeTrailer(log_, genres_, Join(expected, "|"))) {
      batch_.Add({file.string(), read->size, {read->device, read->inode, read->modified_ns}, *read->trailer, std::move(*trailer)});
    }
  }

  // The file's size and trailer, read once; a file that cannot be read is
  // logged as ReadID3 logs it.
  std::optional<FileTrailer> ReadTag(const std::string& path) {
    ErrorTrap trap(log_, "ReadID3 Management");
    trap.SetDescriptionInMessage(true);
    std::optional<FileTrailer> read;
    trap.Line(10, [&] { read = ReadFileTrailer(path); });
    return read;
  }

  // ReadID3's text of a trailer ("" without a tag).
  std::string TagText(const std::string& trailer) {
    std::string text = TagTextBeforeGenre(trailer);
    if (text.empty()) return text;
    ErrorTrap trap(log_, "ReadID3 Management");
    trap.SetDescriptionInMessage(true);
    trap.Line(80, [&] {
      if (auto name = genres_.NameOf(static_cast<std::uint8_t>(trailer[127]))) text += *name;
    });
    return text;
  }

  LibraryForm& form_;
  Logger& log_;
  db::Database& db_;
  DatabaseGenreTable database_genres_;
  CachedGenreTable genres_;
  ExpectedTagQueries& expected_;
  TrailerBatch batch_;
};

}  // namespace

void StoreID3(LibraryForm& form) {
  // The expected tags read from indexed copies of the tables, made once.
  std::optional<ExpectedTagQueries> expected;
  ErrorTrap trap(form.Log(), "StoreID3");
  trap.Line(5, [&] { expected = ExpectedTagQueries::OnIndexedCopies(form.Connection()); });
  if (!expected) trap.Line(6, [&] { expected = ExpectedTagQueries::OnTables(form.Connection()); });
  if (!expected) return;
  TagWalk(form, *expected).Run();
}

}  // namespace kvo::maintenance
