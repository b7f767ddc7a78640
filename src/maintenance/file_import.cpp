/*
 * Imports mp3 files from an intake folder into the library folder and its tables. Run walks the
 * intake and hands each mp3 to AddFile, which settles artist, album and title, copies the file,
 * writes the rows in one transaction and finally looks for a cover. Folder names serve as the
 * first guess and ID3 values override them. The order inside AddFile matters: file before rows,
 * rows before cover, so a failure part way leaves no row for a file that was not copied. The last
 * album used is cached between files.
 */
#include "maintenance/file_import.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/local_time.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/vb.h"
#include "maintenance/download_genres.h"
#include "maintenance/folder_listing.h"
#include "maintenance/genre_table.h"
#include "maintenance/id3_tag.h"
#include "maintenance/library_form.h"
#include "maintenance/name_cleaners.h"
#include "maintenance/own_album_ids.h"
#include "platform/db/database.h"
#include "platform/db/transaction.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kUnknown = "Unknown";
// Day zero of the OLE automation date type, stored where a row has no release or last played date
// yet.
constexpr std::string_view kZeroDate = "1899-12-30 00:00:00";
constexpr int kOwnAlbumPlayer = 1001;

// Every ".mp3" removed, found without regard to ASCII case.
std::string WithoutMp3(std::string_view text) {
  std::string result;
  std::size_t from = 0;
  // Positions found in the lowered copy are used to cut the original text, which works because
  // ASCII lowering keeps the length. "Song.MP3.mp3" gives "Song".
  const std::string lower = ToLowerAscii(text);
  for (std::size_t at = lower.find(".mp3"); at != std::string::npos; at = lower.find(".mp3", from)) {
    result += text.substr(from, at - from);
    from = at + 4;
  }
  result += text.substr(from);
  return result;
}

bool IsCoverImage(const fs::path& file) {
  return HasExtension(file, ".jpg") || HasExtension(file, ".gif") || HasExtension(file, ".jpeg");
}

// Copies a file so that the target is either absent or whole: the bytes go
// to a temporary name beside the target first. Throws on failure.
void CopyWhole(const fs::path& source, const fs::path& target) {
  // Placed in the target's own folder so that the rename stays on one file system, where it
  // replaces the name in one step. The process ID keeps two running imports from sharing a
  // temporary file.
  const fs::path part = target.parent_path() / (".import-" + std::to_string(::getpid()) + "-" +
                                                target.filename().string());
  try {
    fs::copy_file(source, part, fs::copy_options::overwrite_existing);
    fs::rename(part, target);
  } catch (...) {
    // The error code overload does not throw, so a failed cleanup cannot hide the error that is
    // rethrown below.
    std::error_code ignored;
    fs::remove(part, ignored);
    throw;
  }
}

// One import run. It holds references to the form's parts, so the form must outlive it.
class FileImport {
 public:
  explicit FileImport(LibraryForm& form)
      : log_(form.Log()),
        settings_(form.Settings()),
        db_(form.Connection()),
        genres_(db_),
        now_(LogTimestamp(form.Clock()())) {}

  void Run() {
    ErrorTrap trap(log_, "AddFilesToLibrary");
    const std::string& intake = settings_.gFromFilesPath;
    if (intake.empty()) {
      log_.LogMessage("kvoMusic", "Source path for files to be added is null");
      return;
    }
    // With an error code, a path that cannot be examined is reported like a missing one instead of
    // throwing.
    std::error_code error;
    if (!fs::is_directory(fs::path(intake), error)) {
      log_.LogMessage("kvoMusic", "Source path " + intake + " does not exist");
      return;
    }
    // A cover folder setting left empty names no folder: covers are not copied.
    covers_ = settings_.gAlbumCoverFolder != "/";
    if (!covers_) log_.LogMessage("kvoMusic", "AddFilesToLibrary: no album cover folder is set, covers are not copied");

    std::vector<fs::path> files;
    trap.Line(40, [&] { files = ListFiles(fs::path(intake)); });
    for (const fs::path& file : files) {
      // Files lying directly in the intake have no folder to name them, so only their tags can
      // supply artist and album.
      if (HasExtension(file, ".mp3")) AddFile(std::string(kUnknown), std::string(kUnknown), file);
    }
    std::vector<fs::path> folders;
    trap.Line(50, [&] { folders = ListSubfolders(fs::path(intake)); });
    // A first-level folder names the artist; its album stays "Unknown" until a deeper folder gives
    // one.
    for (const fs::path& folder : folders) AddFolder(folder.filename().string(), std::string(kUnknown), folder);
  }

 private:
  // Passes the artist down unchanged and takes the album from the folder nearest the file:
  // Abba/Gold/CD1/x.mp3 has artist "Abba" and album "CD1". A failed listing leaves its vector
  // empty, so the other half still runs.
  void AddFolder(const std::string& artist, const std::string& album, const fs::path& folder) {
    ErrorTrap trap(log_, "AddFolder");
    std::vector<fs::path> files;
    trap.Line(10, [&] { files = ListFiles(folder); });
    for (const fs::path& file : files) {
      if (HasExtension(file, ".mp3")) AddFile(artist, album, file);
    }
    std::vector<fs::path> folders;
    trap.Line(20, [&] { folders = ListSubfolders(folder); });
    for (const fs::path& sub : folders) AddFolder(artist, sub.filename().string(), sub);
  }

  // A name that cannot be a folder or file name of the library is logged.
  bool UsableName(const fs::path& file, std::string_view what, const std::string& name) {
    // "." is ruled out separately, since as a folder name it would point back at the parent
    // folder.
    if (IsSafePathName(name) && name != ".") return true;
    log_.LogMessage("kvoMusic", "AddFile skipped " + file.string() + ": its " + std::string(what) + " \"" + name +
                                    "\" cannot be a folder or file name");
    return false;
  }

  // Artist and album are taken by value because the tag may replace them for this file only.
  void AddFile(std::string artist, std::string album, const fs::path& file) {
    LeavingTrap trap(log_, "AddFile");
    // The whole import of a file is one guarded block, so an exception skips the remaining steps;
    // writing rows after a failed copy must not happen.
    trap.Run([&] {
      trap.At(10);
      std::string title = ImportTitle(file.filename().string());
      std::string track = "1";
      std::string genre(kOtherGenre);
      trap.At(20);
      // A file that cannot be read is reported once, here, and skipped.
      if (!std::ifstream(file, std::ios::binary)) throw std::runtime_error("Cannot read " + file.string());
      const std::string tag = ReadID3(log_, genres_, file.string());
      if (!tag.empty()) {
        const std::vector<std::string> parts = Split(tag, "|");
        // The tag is cut at "|": 1 is the title, 2 the artist, 3 the album, 7 the track number and
        // 8 the genre. Empty pieces keep the earlier guess. "x|Waterloo|Abba|Gold" has 4 pieces,
        // so it sets the names but leaves track "1" and the default genre.
        if (parts.size() > 3) {
          if (!parts[2].empty()) artist = parts[2];
          if (!parts[3].empty()) album = parts[3];
          if (!parts[1].empty()) title = parts[1];
        }
        if (parts.size() > 8) {
          if (!parts[7].empty()) track = IsNumeric(parts[7]) ? parts[7] : "1";
          if (!parts[8].empty()) genre = parts[8];
        }
      }
      // Cleaned before the check and before any path is built, so the folders, the file name and
      // the rows all use the same spelling.
      artist = NoNamingNasties(artist);
      album = NoNamingNasties(album);
      title = NoNamingNasties(title);
      if (!UsableName(file, "artist", artist) || !UsableName(file, "album", album) ||
          !UsableName(file, "title", title)) {
        return;
      }

      trap.At(30);
      const std::string artist_folder = settings_.gLibraryRoot + "/" + artist;
      const std::string album_folder = artist_folder + "/" + album;
      const std::string library_file = album_folder + "/" + title + ".mp3";
      // The library path identifies an imported file. A repeated import adds no rows but still
      // goes on, because its album may lack a cover.
      const bool imported_before =
          db_.ExecuteScalar("SELECT ID FROM Tracks WHERE SoundFile = ? LIMIT 1", library_file).has_value();

      // The copy first: rows are written only for a file that is in the library.
      if (!imported_before) {
        trap.At(40);
        // create_directory makes a single level, so the library root must exist already and the
        // artist folder has to come before the album folder.
        if (!fs::is_directory(fs::path(artist_folder))) fs::create_directory(fs::path(artist_folder));
        trap.At(50);
        if (!fs::is_directory(fs::path(album_folder))) fs::create_directory(fs::path(album_folder));
        trap.At(60);
        // A file already at that path is kept as it is; rows are then added for it without
        // copying.
        if (!fs::exists(fs::path(library_file))) CopyWhole(file, fs::path(library_file));
      }

      trap.At(70);
      // The new album, artist, track and download rows are committed together at step 120.
      db::Transaction rows(db_);
      const std::optional<Album> found = FindAlbum(artist, album);
      // The track is known but no album has this artist and title, so there is nothing to add and
      // no album to give a cover.
      if (!found && imported_before) return;
      Album target;
      if (found) {
        target = *found;
      } else {
        trap.At(80);
        target.cdjid = GetNextCDJID(log_, db_);
        if (target.cdjid.empty()) return;  // logged; no album without an identifier
        trap.At(90);
        target.id = AddOwnAlbum(target.cdjid, artist, album);
        trap.At(100);
        if (!db_.ExecuteScalar("SELECT ID FROM SpinnerArtist WHERE Artist = ? LIMIT 1", artist)) {
          db_.ExecuteCommand("INSERT INTO SpinnerArtist (Artist, ArtistID, ShortBio, LongBio) VALUES (?, 0, '', '')",
                             artist);
        }
      }
      trap.At(110);
      if (!imported_before) AddTrackRows(target, artist, album, title, track, genre, library_file);
      trap.At(120);
      rows.Commit();
      // Set after the commit, so the cache never holds the ID of an album whose rows were not
      // committed.
      cache_ = CachedAlbum{artist, album, target};
      // The cover last: a cover that cannot be copied leaves the album without one.
      trap.At(130);
      // The rows are already committed here, and an album that has an image keeps it.
      if (covers_ && target.image_file.empty()) GiveCover(target, artist, album, file.parent_path());
    });
  }

  struct Album {
    std::int64_t id = 0;
    std::string cdjid;
    std::string image_file;
  };
  struct CachedAlbum {
    std::string artist;
    std::string album;
    Album found;
  };

  // The album of that artist and title (any player), the one of the last
  // file when it is the same (compared exactly).
  std::optional<Album> FindAlbum(const std::string& artist, const std::string& album) {
    // Spares the search by artist and title when consecutive files share an album. If the cached
    // row has since gone, control falls through to the full search.
    if (cache_ && cache_->artist == artist && cache_->album == album) {
      // Its cover may have been set since: read it again by ID.
      Album cached = cache_->found;
      const auto image = db_.ExecuteScalar("SELECT ImageFile FROM Albums WHERE ID = ?", cached.id);
      if (image) {
        cached.image_file = image->AsText();
        return cached;
      }
    }
    // With several matching albums the lowest ID is taken, so repeated runs settle on the same
    // one.
    db::Statement find = db_.Prepare("SELECT ID, CDJID, ImageFile FROM Albums WHERE Artist = ? AND Title = ? ORDER BY ID LIMIT 1");
    find.BindAll(artist, album);
    if (!find.Step()) return std::nullopt;
    return Album{find.GetInt(0), find.GetText(1), find.GetText(2)};
  }

  // The track count starts at 0 because AddTrackRows raises it once for each file.
  std::int64_t AddOwnAlbum(const std::string& cdjid, const std::string& artist, const std::string& album) {
    db_.ExecuteCommand(
        "INSERT INTO Albums (CDJID, Title, Artist, Player, LocationValid, Position, FrameOffset, Frames, \"Group\", "
        "DateAdded, DateReleased, DateLastPlayed, Tracks, Minutes, Seconds, Rating1, Rating2, Rating3, Rating4, "
        "TimesPlayed, TimePlayed, NeverPlay) VALUES (?, ?, ?, ?, 1, 0, -1, 0, -1, ?, ?, ?, 0, -1, -1, 0, 0, 0, 0, 0, 0, "
        "0)",
        cdjid, album, artist, kOwnAlbumPlayer, now_, kZeroDate, kZeroDate);
    // Must directly follow the insert; another insert on this connection would change the value.
    return db_.LastInsertRowId();
  }

  void AddTrackRows(const Album& target, const std::string& artist, const std::string& album, const std::string& title,
                    const std::string& track, const std::string& genre, const std::string& library_file) {
    // A null count is treated as 0, since null + 1 would stay null in SQL.
    db_.ExecuteCommand("UPDATE Albums SET Tracks = coalesce(Tracks, 0) + 1 WHERE ID = ?", target.id);
    // Tracks are tied to their album by CDJID, not by the album's ID. Minutes and seconds are
    // stored as -1 because the playing time is not measured here.
    db_.ExecuteCommand(
        "INSERT INTO Tracks (CDJID, Minutes, Seconds, Track, Title, Artist, SoundFile, Notes, DateAdded, DateReleased, "
        "DateLastPlayed, Frames, Rating1, Rating2, Rating3, Rating4, TimesPlayed, TimePlayed, \"Group\", NeverPlay) "
        "VALUES (?, -1, -1, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0)",
        target.cdjid, ToLong(Variant(track)), title, artist, library_file, "Album: " + album, now_, kZeroDate,
        kZeroDate);
    db_.ExecuteCommand(
        "INSERT INTO Spinner (DownloadTime, Filename, Artist, Album, Song, Length, Playcount, Playlist, Genre, Exclude, "
        "Include) VALUES (?, ?, ?, ?, ?, 0, 0, '', ?, 0, 0)",
        now_, DownloadFileName(genre), artist, album, title, genre);
  }

  // The first image of the file's folder becomes the album's cover: copied,
  // bytes unchanged, to "<cover folder><artist> - <album><extension>".
  void GiveCover(const Album& target, const std::string& artist, const std::string& album, const fs::path& folder) {
    std::optional<fs::path> image;
    for (const fs::path& file : ListFiles(folder)) {
      if (IsCoverImage(file)) {
        image = file;
        // Stops at the first match, so the order returned by ListFiles decides which of several
        // images is used.
        break;
      }
    }
    if (!image) return;
    const std::string name = image->filename().string();
    // The folder setting must end in "/", as nothing is put between it and the name: "/covers/"
    // with Abba, Gold and "front.jpg" gives "/covers/Abba - Gold.jpg". The dot is certain to be
    // found, because IsCoverImage accepted the file by its extension.
    const std::string cover = settings_.gAlbumCoverFolder + artist + " - " + album + name.substr(name.rfind('.'));
    fs::copy_file(*image, fs::path(cover), fs::copy_options::overwrite_existing);
    // Written after the copy, so ImageFile is not set to a cover that failed to copy.
    db_.ExecuteCommand("UPDATE Albums SET ImageFile = ? WHERE ID = ?", cover, target.id);
  }

  // Members are initialised in this order, and genres_ is built from db_, so db_ has to stay above
  // it.
  Logger& log_;
  const RunSettings& settings_;
  db::Database& db_;
  DatabaseGenreTable genres_;
  std::string now_;
  bool covers_ = true;
  std::optional<CachedAlbum> cache_;
};

}  // namespace

// Takes what follows the last dash: "Abba - Gold - Fernando.mp3" gives "Fernando". Without a dash
// the whole name is used, less its ".mp3".
std::string ImportTitle(std::string_view file_name) {
  const std::size_t dash = file_name.rfind('-');
  const std::string_view part = dash == std::string_view::npos ? file_name : Trim(file_name.substr(dash + 1));
  return WithoutMp3(part);
}

// The importer lives for this one call, so its timestamp and cached album do not carry over to the
// next run.
void AddFilesToLibrary(LibraryForm& form) { FileImport(form).Run(); }

}  // namespace kvo::maintenance
