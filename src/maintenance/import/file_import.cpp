#include "maintenance/import/file_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "common/file_copy.h"
#include "common/file_descriptor.h"
#include "common/local_time.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/vb.h"
#include "maintenance/download/download_genres.h"
#include "maintenance/folders/folder_listing.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/import/import_lookups.h"
#include "maintenance/import/intake_walk.h"
#include "maintenance/names/name_cleaners.h"
#include "maintenance/reconcile/own_album_ids.h"
#include "maintenance/run/library_form.h"
#include "maintenance/tags/genre_table.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::maintenance {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kZeroDate = "1899-12-30 00:00:00";
constexpr int kOwnAlbumPlayer = 1001;

// Every ".mp3" removed, found without regard to ASCII case.
std::string WithoutMp3(std::string_view text) {
  std::string result;
  std::size_t from = 0;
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

// An intake file, open for its tag and its copy: one open a file.
struct IntakeFile {
  FileDescriptor fd;
  off_t size = 0;
  std::optional<std::string> trailer;  // the last 128 bytes of a file longer than that
};

// Opens the file and reads its trailer. Throws when it cannot be read.
IntakeFile OpenIntakeFile(const fs::path& path) {
  IntakeFile file{FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), 0, std::nullopt};
  struct stat info {};
  if (file.fd.Get() < 0 || ::fstat(file.fd.Get(), &info) != 0) {
    throw std::runtime_error("Cannot read file " + path.string() + ": " + std::strerror(errno));
  }
  file.size = info.st_size;
  if (info.st_size > static_cast<off_t>(kTrailerSize)) {
    file.trailer.emplace(kTrailerSize, '\0');
    if (::pread(file.fd.Get(), file.trailer->data(), kTrailerSize, info.st_size - static_cast<off_t>(kTrailerSize)) !=
        static_cast<ssize_t>(kTrailerSize)) {
      throw std::runtime_error("Cannot read file " + path.string() + ": " + std::strerror(errno));
    }
  }
  return file;
}

// Copies a file so that the target is either absent or whole; a target
// that exists by then is left as it is. Throws on failure.
void CopyWhole(const IntakeFile& in, const fs::path& source, const fs::path& target) {
  try {
    CopyFileWhole(in.fd.Get(), target, {.keep_existing = true});
  } catch (const std::system_error& error) {
    throw std::runtime_error("Cannot copy " + source.string() + ": " + error.code().message());
  }
}

// The rows of one file inside the batch's transaction: kept together, or
// rolled back together when the file fails.
class FileRows {
 public:
  explicit FileRows(db::Database& db) : db_(db) { db_.ExecuteCommand("SAVEPOINT import_file"); }
  FileRows(const FileRows&) = delete;
  FileRows& operator=(const FileRows&) = delete;
  ~FileRows() {
    if (!open_) return;
    try {
      db_.ExecuteCommand("ROLLBACK TO import_file");
      db_.ExecuteCommand("RELEASE import_file");
    } catch (const std::exception&) {
      // The batch's transaction is rolled back whole then.
    }
  }
  void Keep() {
    db_.ExecuteCommand("RELEASE import_file");
    open_ = false;
  }

 private:
  db::Database& db_;
  bool open_ = true;
};

// The import. Rows are written in batches (BatchedTransaction): one commit
// for many files instead of one per file, each file's rows kept together.
class FileImport {
 public:
  explicit FileImport(LibraryForm& form)
      : form_(form),
        log_(form.Log()),
        settings_(form.Settings()),
        db_(form.Connection()),
        batch_(db_),
        database_genres_(db_),
        genres_(database_genres_),
        now_(LogTimestamp(form.Clock()())) {}

  void Run() {
    ErrorTrap trap(log_, "AddFilesToLibrary");
    const std::string& intake = settings_.gFromFilesPath;
    if (intake.empty()) {
      log_.LogMessage("kvoMusic", "Source path for files to be added is null");
      return;
    }
    std::error_code error;
    if (!fs::is_directory(fs::path(intake), error)) {
      log_.LogMessage("kvoMusic", "Source path " + intake + " does not exist");
      return;
    }
    // A cover folder setting left empty names no folder: covers are not copied.
    covers_ = settings_.gAlbumCoverFolder != "/";
    if (!covers_) log_.LogNote("kvoMusic", "AlbumCoverFolder is not set: the import copies no album cover");

    bool ready = false;
    trap.Line(30, [&] {
      lookups_ = ImportLookups::Read(db_);
      own_ids_ = OwnCDJIDs::Read(log_, db_);
      Prepare();
      ready = true;
    });
    if (!ready) return;

    try {
      const std::vector<IntakeEntry> files = WalkIntake(log_, fs::path(intake));
      for (std::size_t n = 0; n < files.size() && !stopped_; ++n) {
        log_.SetItem("Add to Library: " + files[n].path.string(), {n + 1, files.size()});
        AddFile(files[n].artist, files[n].album, files[n].path);
      }
    } catch (const RunStopped&) {
      // The files imported before the one that stopped the run stay.
      trap.Line(60, [&] { batch_.Commit(); });
      throw;
    }
    trap.Line(60, [&] { batch_.Commit(); });
  }

 private:
  // A name that cannot be a folder or file name of the library is logged.
  bool UsableName(const fs::path& file, std::string_view what, const std::string& name) {
    if (IsSafePathName(name) && name != ".") return true;
    log_.LogMessage("kvoMusic", "AddFiles skipped " + file.string() + ": its " + std::string(what) + " \"" + name +
                                    "\" cannot be a folder or file name");
    return false;
  }

  // ReadID3's text of the file's tag.
  std::string TagText(const IntakeFile& file) {
    if (!file.trailer) return {};
    std::string text = TagTextBeforeGenre(*file.trailer);
    if (!text.empty()) text += genres_.NameOf(static_cast<std::uint8_t>((*file.trailer)[127])).value_or("");
    return text;
  }

  void AddFile(std::string artist, std::string album, const fs::path& file) {
    LeavingTrap trap(log_, "AddFile");
    trap.Run([&] {
      trap.At(10);
      std::string title = ImportTitle(file.filename().string());
      std::string track = "1";
      std::string genre(kOtherGenre);
      trap.At(20);
      // A file that cannot be read is reported once, here, and skipped.
      const IntakeFile intake = OpenIntakeFile(file);
      // No more than a tag's worth of bytes holds no sound.
      if (intake.size <= static_cast<off_t>(kTrailerSize)) {
        log_.LogMessage("kvoMusic", "AddFiles skipped " + file.string() + ": " + std::to_string(intake.size) +
                                        " bytes are too few for a music file");
        return;
      }
      const std::string tag = TagText(intake);
      if (!tag.empty()) {
        const std::vector<std::string> parts = Split(tag, "|");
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
      const bool imported_before = lookups_->HasSoundFile(library_file);

      // The copy first: rows are written only for a file that is in the library.
      if (!imported_before) {
        trap.At(40);
        EnsureFolder(artist_folder);
        trap.At(50);
        EnsureFolder(album_folder);
        trap.At(60);
        if (!fs::exists(fs::path(library_file))) {
          CopyWhole(intake, file, fs::path(library_file));
          ++form_.Summary().files_copied;
        }
      }

      trap.At(70);
      ImportAlbum* found = lookups_->FindAlbum(artist, album);
      if (found == nullptr && imported_before) return;
      if (!imported_before) AddRows(trap, found, artist, album, title, track, genre, library_file);
      // The cover last: a cover that cannot be copied leaves the album without one.
      trap.At(130);
      if (found != nullptr && covers_ && found->image_file.empty()) GiveCover(*found, artist, album, file.parent_path());
    });
    // Between files: a Ctrl-C (the Abort button) stops the import here, with
    // every file imported so far whole.
    ErrorTrap commit(log_, "AddFilesToLibrary");
    commit.Line(70, [&] { batch_.UnitDone(); });
    log_.LetPendingEventsRun();
    stopped_ = form_.Abort().IsSet();
  }

  // The rows of a file not imported before, together: its album when `found`
  // is null (then `found` becomes the new album), its artist row with a new
  // album when the artist has none, its album's count, its track and its
  // download row.
  void AddRows(LeavingTrap& trap, ImportAlbum*& found, const std::string& artist, const std::string& album,
               const std::string& title, const std::string& track, const std::string& genre,
               const std::string& library_file) {
    batch_.Write();
    FileRows rows(db_);
    ImportAlbum target;
    bool new_artist = false;
    if (found != nullptr) {
      target = *found;
    } else {
      trap.At(80);
      target.cdjid = own_ids_ ? own_ids_->Next(log_) : GetNextCDJID(log_, db_);
      if (target.cdjid.empty()) return;  // logged; no album without an identifier
      trap.At(90);
      target.id = AddOwnAlbum(target.cdjid, artist, album);
      target.own = true;
      trap.At(100);
      if (!lookups_->HasArtist(artist)) {
        Execute("write table SpinnerArtist", add_artist_, artist);
        new_artist = true;
      }
    }
    trap.At(110);
    AddTrackRows(target, artist, album, title, track, genre, library_file);
    trap.At(120);
    rows.Keep();
    // The rows are in: what the lookups know follows them.
    if (found == nullptr) {
      lookups_->AddAlbum(artist, album, target);
      if (own_ids_) own_ids_->Add(target.cdjid);
      found = lookups_->FindAlbum(artist, album);
    }
    if (new_artist) lookups_->AddArtist(artist);
    lookups_->AddSoundFile(library_file);
  }

  // Makes a folder of the library when it is missing; each is looked at once a run.
  void EnsureFolder(const std::string& folder) {
    if (known_folders_.contains(folder)) return;
    if (!fs::is_directory(fs::path(folder))) fs::create_directory(fs::path(folder));
    known_folders_.insert(folder);
  }

  void Prepare() {
    add_album_ = db_.Prepare(
        "INSERT INTO Albums (CDJID, Title, Artist, Player, LocationValid, Position, FrameOffset, Frames, \"Group\", "
        "DateAdded, DateReleased, DateLastPlayed, Tracks, Minutes, Seconds, Rating1, Rating2, Rating3, Rating4, "
        "TimesPlayed, TimePlayed, NeverPlay) VALUES (?, ?, ?, ?, 1, 0, -1, 0, -1, ?, ?, ?, 0, -1, -1, 0, 0, 0, 0, 0, 0, "
        "0)");
    add_artist_ = db_.Prepare("INSERT INTO SpinnerArtist (Artist, ArtistID, ShortBio, LongBio) VALUES (?, 0, '', '')");
    count_track_ = db_.Prepare("UPDATE Albums SET Tracks = coalesce(Tracks, 0) + 1 WHERE ID = ?");
    add_track_ = db_.Prepare(
        "INSERT INTO Tracks (CDJID, Minutes, Seconds, Track, Title, Artist, SoundFile, Notes, DateAdded, DateReleased, "
        "DateLastPlayed, Frames, Rating1, Rating2, Rating3, Rating4, TimesPlayed, TimePlayed, \"Group\", NeverPlay) "
        "VALUES (?, -1, -1, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
    add_download_ = db_.Prepare(
        "INSERT INTO Spinner (DownloadTime, Filename, Artist, Album, Song, Length, Playcount, Playlist, Genre, Exclude, "
        "Include) VALUES (?, ?, ?, ?, ?, 0, 0, '', ?, 0, 0)");
    set_cover_ = db_.Prepare("UPDATE Albums SET ImageFile = ? WHERE ID = ?");
  }

  // Runs a prepared statement with its values, to its end; its failure
  // says what it did (`doing`, "write table Tracks").
  template <class... Args>
  void Execute(std::string_view doing, std::optional<db::Statement>& statement, const Args&... args) {
    batch_.Write();
    db::Doing(doing, [&] {
      statement->Reset();
      statement->BindAll(args...);
      statement->Execute();
    });
  }

  std::int64_t AddOwnAlbum(const std::string& cdjid, const std::string& artist, const std::string& album) {
    Execute("write table Albums", add_album_, cdjid, album, artist, kOwnAlbumPlayer, now_, kZeroDate, kZeroDate);
    return db_.LastInsertRowId();
  }

  void AddTrackRows(const ImportAlbum& target, const std::string& artist, const std::string& album,
                    const std::string& title, const std::string& track, const std::string& genre,
                    const std::string& library_file) {
    Execute("write table Albums", count_track_, target.id);
    Execute("write table Tracks", add_track_, target.cdjid, ToLong(Variant(track)), title, artist, library_file, "Album: " + album, now_,
            kZeroDate, kZeroDate);
    Execute("write table Spinner", add_download_, now_, DownloadFileName(genre), artist, album, title, genre);
  }

  // The first image of a folder, listed once per run.
  const std::optional<fs::path>& FirstImage(const fs::path& folder) {
    const auto known = first_images_.find(folder);
    if (known != first_images_.end()) return known->second;
    std::optional<fs::path> image;
    for (const fs::path& file : ListFiles(folder)) {
      if (IsCoverImage(file)) {
        image = file;
        break;
      }
    }
    return first_images_.emplace(folder, std::move(image)).first->second;
  }

  // The first image of the file's folder becomes the album's cover: copied,
  // bytes unchanged, to "<cover folder><artist> - <album><extension>".
  void GiveCover(ImportAlbum& target, const std::string& artist, const std::string& album, const fs::path& folder) {
    const std::optional<fs::path>& image = FirstImage(folder);
    if (!image) return;
    const std::string name = image->filename().string();
    const std::string cover = settings_.gAlbumCoverFolder + artist + " - " + album + name.substr(name.rfind('.'));
    CopyFileWhole(*image, fs::path(cover));
    Execute("write table Albums", set_cover_, cover, target.id);
    target.image_file = cover;
  }

  LibraryForm& form_;
  Logger& log_;
  const RunSettings& settings_;
  db::Database& db_;
  BatchedTransaction batch_;
  DatabaseGenreTable database_genres_;
  CachedGenreTable genres_;
  std::string now_;
  bool covers_ = true;
  bool stopped_ = false;
  std::optional<ImportLookups> lookups_;
  std::optional<OwnCDJIDs> own_ids_;
  std::map<fs::path, std::optional<fs::path>> first_images_;
  std::set<std::string> known_folders_;
  std::optional<db::Statement> add_album_, add_artist_, count_track_, add_track_, add_download_, set_cover_;
};

}  // namespace

std::string ImportTitle(std::string_view file_name) {
  const std::size_t dash = file_name.rfind('-');
  const std::string_view part = dash == std::string_view::npos ? file_name : Trim(file_name.substr(dash + 1));
  return WithoutMp3(part);
}

void AddFilesToLibrary(LibraryForm& form) { FileImport(form).Run(); }

}  // namespace kvo::maintenance
