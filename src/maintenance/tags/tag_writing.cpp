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

std::string GetID3Info(Logger& log, db::Database& db, std::string_view artist, std::string_view album,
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
    db::Statement rows =
        db.Prepare("SELECT Filename, Length FROM Spinner WHERE Artist = ? AND Album = ? AND Song = ? ORDER BY ID");
    rows.BindAll(artist, album, title);
    read_filenames(rows, true);
  });
  trap.Line(30, [&] {
    if (!filenames.empty()) return;
    db::Statement rows = db.Prepare("SELECT Filename FROM Spinner WHERE Artist = ? ORDER BY ID");
    rows.BindAll(artist);
    read_filenames(rows, false);
  });
  const std::string genre = MostFrequentGenre(filenames);

  std::string track;
  trap.Line(60, [&] {
    db::Statement row = db.Prepare(
        "SELECT Tracks.Track, Tracks.Minutes, Tracks.Seconds FROM Albums INNER JOIN Tracks ON Albums.CDJID = "
        "Tracks.CDJID WHERE Albums.Artist = ?1 AND Albums.Title = ?2 AND Tracks.Title = ?3 "
        // Of names that differ only in letter case (two files, two folders) each finds its own.
        "ORDER BY Albums.Artist = ?1 COLLATE BINARY AND Albums.Title = ?2 COLLATE BINARY DESC, "
        "Tracks.Title = ?3 COLLATE BINARY DESC, Albums.ID, Tracks.ID");
    row.BindAll(artist, album, title);
    if (!row.Step()) return;
    track = row.GetText(0);
    const std::int64_t minutes = row.GetInt(1);
    const std::int64_t seconds = row.GetInt(2);
    if (minutes > 0 && seconds > 0) comment = LengthComment(minutes * 60 + seconds);
  });
  return Join({"TAG", std::string(title), std::string(artist), std::string(album), "", comment, "", track, genre}, "|");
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

void StoreID3(LibraryForm& form) {
  Logger& log = form.Log();
  const RunSettings& settings = form.Settings();
  ErrorTrap trap(log, "StoreID3");
  db::Database& db = form.Connection();
  DatabaseGenreTable genres(db);

  std::vector<fs::path> artists;
  trap.Line(10, [&] { artists = ListSubfolders(fs::path(settings.gLibraryRoot)); });
  std::size_t artist_number = 0;
  for (const fs::path& artist_folder : artists) {
    ++artist_number;
    const std::string artist = artist_folder.filename().string();
    bool excluded = false;
    for (const std::string& entry : settings.gExcludeArray) excluded = excluded || EqualsNoCase(entry, artist);
    if (excluded) continue;
    log.SetItem("1. Writing ID3 for Artist: " + artist, {artist_number, artists.size()});
    if (form.Abort().IsSet()) return;

    std::vector<fs::path> albums;
    trap.Line(20, [&] { albums = ListSubfolders(artist_folder); });
    for (const fs::path& album_folder : albums) {
      log.LetPendingEventsRun();
      if (form.Abort().IsSet()) return;
      const std::string album = album_folder.filename().string();
      std::vector<fs::path> files;
      trap.Line(30, [&] { files = ListFiles(album_folder); });
      for (const fs::path& file : files) {
        log.LetPendingEventsRun();
        if (form.Abort().IsSet()) return;
        trap.Line(40, [&] {
          const std::string title = LibraryFileTitle(file.filename().string(), artist);
          if (settings.gID3ActionOption &&
              !db.ExecuteScalar("SELECT ID FROM SpinnerID3Differences WHERE Artist = ? AND Album = ? AND Track = ?",
                                artist, album, title)) {
            return;
          }
          if (fs::file_size(file) <= kTrailerSize) return;
          std::vector<std::string> current = Split(ReadID3(log, genres, file.string()), "|");
          if (current.size() < 8) return;
          std::vector<std::string> expected = Split(GetID3Info(log, db, artist, album, title), "|");
          current.resize(std::max(current.size(), kID3Widths.size()));
          expected.resize(std::max(expected.size(), kID3Widths.size()));
          // The file's genre, year and own comment are kept where the database has none.
          if (Trim(expected[8]).empty()) expected[8] = current[8];
          if (Trim(expected[4]).empty()) expected[4] = current[4];
          if (!Trim(current[5]).empty() && !current[5].starts_with("Length")) expected[5] = current[5];
          // Compared as they would be written: a character a tag cannot hold is "?" in it.
          for (std::size_t part = 1; part <= 5; ++part) expected[part] = AsWrittenInTag(expected[part]);
          if (TagDiffers(current, expected) && WriteID3(log, genres, file.string(), Join(expected, "|"))) {
            ++form.Summary().tags_written;
          }
        });
      }
    }
  }
}

}  // namespace kvo::maintenance
