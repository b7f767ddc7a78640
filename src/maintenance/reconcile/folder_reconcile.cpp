#include "maintenance/reconcile/folder_reconcile.h"

#include "maintenance/window/fault_text.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/path_text.h"
#include "common/text.h"
#include "maintenance/folders/music_folder_listing.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/phase_state/reconcile_marks.h"
#include "maintenance/read_ahead/library_tracks.h"
#include "maintenance/read_ahead/music_folder_scan.h"
#include "maintenance/read_ahead/track_files.h"
#include "maintenance/reconcile/album_rows.h"
#include "maintenance/reconcile/library_mounts.h"
#include "maintenance/reconcile/own_library_index.h"
#include "maintenance/reconcile/reconcile_tag.h"
#include "maintenance/reconcile/track_rows.h"
#include "maintenance/run/library_form.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"
#include "platform/db/fold_case.h"
#include "platform/db/transaction.h"

namespace kvo::maintenance {
namespace {

// What the walk of one library folder met.
struct FolderWalked {
  bool complete = true;  // every folder and file it met could be read
  bool empty = true;     // it held no music file (and no excluded artist folder)
};

// One walk of the library folders: first every album folder (or flat group)
// of every library folder is listed, then the row of each file is found for
// the whole walk (FileRows), then album by album the rows are written.
class FolderWalk {
 public:
  FolderWalk(LibraryForm& form, PhaseState& shared, OwnLibraryIndex& index)
      : form_(form),
        roads_(form.FolderRoads()),
        scan_(shared.scan),
        index_(index),
        batch_(form.Connection()),
        file_rows_(form.Log(), shared.scan, index, form.Settings().mFlatStructure),
        albums_(form, shared.marks, index, batch_),
        tracks_(form, shared, index, batch_) {}

  // Lists the library folder's album folders (or flat groups) and their music
  // files; nothing is written. Stops at an artist folder once aborted.
  FolderWalked ListLibraryFolder(const LibraryFolder& folder) {
    FolderWalked walked;
    walked.complete = form_.Settings().mFlatStructure ? FlatFolder(folder.path, walked.empty)
                                                      : ArtistAlbumFolder(folder.path, walked.empty);
    return walked;
  }

  // Finds the row of every file listed, then writes the albums and tracks;
  // false when a file could not be read. Stops at an artist once aborted.
  bool Reconcile() {
    Logger& log = form_.Log();
    bool complete = true;
    ErrorTrap trap(log, "RefreshDatabaseFolder");
    trap.Line(10, [&] {
      file_rows_.FindRows(walked_);
      // A row for each file without one, at most, added at once.
      std::size_t without_row = 0;
      for (const WalkedAlbum& album : walked_) {
        without_row += static_cast<std::size_t>(std::count_if(album.files.begin(), album.files.end(),
                                                              [](const AlbumFile& f) { return f.row == kNoPlace; }));
      }
      index_.ReserveTracks(without_row);
    });
    for (std::size_t at = 0; at < walked_.size(); ++at) {
      const Shown& shown = shown_[at];
      if (shown.counter > 0 && (at == 0 || shown_[at - 1].counter != shown.counter)) {
        log.SetItem(std::to_string(shown.counter) + ". Reconcile Folder Tracks with Database for Artist " +
                        walked_[at].artist,
                    {shown.counter, shown.artists});
        if (form_.Abort().IsSet()) break;
      }
      complete = Album(at) && complete;
    }
    trap.Line(90, [&] { batch_.Commit(); });
    return complete;
  }

 private:
  // Where an album of the walk stands in its library folder's item line: its
  // artist's counter (0: none is shown) and the number of artists.
  struct Shown {
    std::size_t counter = 0;
    std::size_t artists = 0;
  };

  // Lists a folder's entries; a folder that cannot be listed is logged.
  template <class List>
  auto Listing(const std::string& path, List&& list) -> std::optional<decltype(list())> {
    try {
      return list();
    } catch (const std::exception& error) {
      LogSkipped(form_.Log(), path, "the folder cannot be read (" + FaultCause(error) + ")");
      return std::nullopt;
    }
  }

  void Add(std::string artist, std::string title, std::vector<AlbumFile> files, Shown shown) {
    walked_.push_back({std::move(artist), std::move(title), std::move(files)});
    shown_.push_back(shown);
  }

  bool ArtistAlbumFolder(const std::string& path, bool& empty) {
    Logger& log = form_.Log();
    MusicFolderScan& scan = scan_;
    auto artists = Listing(path, [&] { return scan.Subfolders(&log, path); });
    if (!artists) {
      empty = false;  // unread, reported as such
      return false;
    }
    bool complete = true;
    std::size_t counter = 0;
    for (const ListedFolder& artist : *artists) {
      ++counter;
      log.LetPendingEventsRun();
      if (form_.Abort().IsSet()) return complete;
      if (IsExcludedArtist(form_.Settings(), artist.name) || !roads_.Walks(artist.path)) {
        empty = false;  // left out on purpose, or walked by another road: not missing
        continue;
      }
      auto albums = Listing(artist.path, [&] { return scan.Subfolders(&log, artist.path); });
      if (!albums) {
        complete = false;
        continue;
      }
      for (const ListedFolder& album : *albums) {
        if (!roads_.Walks(album.path)) {
          empty = false;
          continue;
        }
        auto files = Listing(album.path, [&] { return scan.Files(&log, album.path, true); });
        if (!files) {
          complete = false;
          continue;
        }
        empty = empty && files->empty();
        std::vector<AlbumFile> listed;
        listed.reserve(files->size());
        for (ListedFile& file : *files) listed.push_back({std::move(file)});
        Add(artist.name, album.name, std::move(listed), {counter, artists->size()});
      }
    }
    return complete;
  }

  bool FlatFolder(const std::string& path, bool& empty) {
    Logger& log = form_.Log();
    MusicFolderScan& scan = scan_;
    auto files = Listing(path, [&] { return scan.Files(&log, path, true); });
    if (!files) {
      empty = false;  // unread, reported as such
      return false;
    }
    empty = files->empty();
    bool complete = true;
    std::map<std::string, std::size_t> by_key;  // artist "_" album, exact text
    for (ListedFile& file : *files) {
      const std::size_t underscore = file.name.find('_');
      if (underscore == std::string::npos) continue;
      std::string artist = file.name.substr(0, underscore);
      FileTag tag = ReadReconcileTag(log, file, scan, form_.gGenreNames());
      if (tag.result != TagRead::kRead) {
        complete = complete && tag.result != TagRead::kUnreadable;
        continue;
      }
      std::string album = "Unknown";
      if (!tag.text.empty()) {
        std::vector<std::string> parts = Split(tag.text, "|");
        if (parts.size() >= 4) album = std::move(parts[3]);
      }
      const std::string key = artist + "_" + album;
      auto [at, added] = by_key.emplace(key, walked_.size());
      if (added) Add(std::move(artist), std::move(album), {}, {});
      walked_[at->second].files.push_back({std::move(file), std::move(tag)});
    }
    return complete;
  }

  // One album folder or flat group: its own album, then its tracks. The
  // album counts the files that get a track row (TrackRows::Admit). The
  // album of the folder is the one whose files all came to it, else the one
  // of its names (OwnLibraryIndex).
  bool Album(std::size_t at) {
    bool complete = true;
    WalkedAlbum& walked = walked_[at];
    walked.files = tracks_.Admit(std::move(walked.files), complete);
    const auto count = static_cast<std::int16_t>(std::min<std::size_t>(walked.files.size(), 32767));
    AlbumAt album = kNoPlace;
    if (count > 0) {
      std::vector<TrackAt> rows;
      rows.reserve(walked.files.size());
      for (const AlbumFile& file : walked.files) rows.push_back(file.row);
      album = index_.AlbumMovedWhole(rows, at, walked.title, walked.artist);
    }
    if (album == kNoPlace) album = index_.FindAlbum(walked.title, walked.artist, at);
    if (album == kNoPlace && walked.by_tracks != kNoPlace && !index_.Album(walked.by_tracks).taken) {
      album = walked.by_tracks;
    }
    file_rows_.FindByTitle(walked_, at, album);
    const std::string cdjid = albums_.ProcessOneAlbum(walked.artist, walked.title, count, album);
    if (count > 0) {
      complete = tracks_.ProcessTracks(walked.artist, walked.title, cdjid, std::move(walked.files), count, at) &&
                 complete;
    }
    walked.files = {};
    ErrorTrap trap(form_.Log(), "RefreshDatabaseFolder");
    trap.Line(70, [&] { batch_.UnitDone(); });
    return complete;
  }

  LibraryForm& form_;
  const LibraryRoads& roads_;
  MusicFolderScan& scan_;
  OwnLibraryIndex& index_;
  BatchedTransaction batch_;
  FileRows file_rows_;
  AlbumRows albums_;
  TrackRows tracks_;
  std::vector<WalkedAlbum> walked_;  // every album folder and flat group of the walk, in walk order
  std::vector<Shown> shown_;         // by album of walked_
};

// Deletes the rows of `ids` that the statement (bound to one ID) still selects.
void DeleteEach(db::Database& db, const char* sql, const std::vector<std::int64_t>& ids) {
  db::Statement statement = db.Prepare(sql);
  for (const std::int64_t id : ids) {
    statement.Reset();
    statement.BindAll(id);
    statement.Execute();
  }
}

// The own tracks numbered 0, stored or marked.
void DeleteMissingTracks(LibraryForm& form, PhaseState& shared, const OwnLibraryIndex& index) {
  ErrorTrap trap(form.Log(), "Delete Missing Tracks Error:");
  db::Database& db = form.Connection();
  trap.Line(10, [&] {
    // While no row changed since the index was read, it tells whether a
    // stored 0 is there to delete.
    const std::optional<LibraryTracks>& read = shared.library_tracks;
    if (index.HadUnnumberedTrack() || !read || !read->Current(db)) {
      db.ExecuteCommand(
          "DELETE FROM Tracks WHERE Track = 0 AND CDJID IN (SELECT CDJID FROM Albums WHERE Player = 1001)");
    }
    constexpr const char* kDeleteOwn =
        "DELETE FROM Tracks WHERE ID = ? AND CDJID IN (SELECT CDJID FROM Albums WHERE Player = 1001)";
    DeleteEach(db, kDeleteOwn, shared.marks.MarkedTracks());
    // A row outside the library stays out of the sweep only while a file of it takes it.
    std::vector<std::int64_t> outside;
    for (const OwnTrack* track : index.Untaken()) {
      if (index.Outside(track->sound_file)) outside.push_back(track->id);
    }
    DeleteEach(db, kDeleteOwn, outside);
  });
}

// The paths of the library folders of the settings, those that are missing included.
std::vector<std::string> LibraryFolderPaths(const LibraryForm& form) {
  std::vector<std::string> paths;
  if (!form.Folders()) return paths;
  for (const LibraryFolder& folder : form.Folders()->Entries()) paths.push_back(folder.path);
  for (const std::string& folder : form.Folders()->Missing()) paths.push_back(folder);
  return paths;
}

// The subfolders of LibraryRoot (LibraryDepthOption) that held own tracks the
// walk did not meet and that are no library folder now: gone since the last run.
std::set<std::string> VanishedFolders(LibraryForm& form, const OwnLibraryIndex& index) {
  std::set<std::string> vanished;
  const std::string prefix = WithTrailingSlash(form.Settings().gLibraryRoot);
  std::set<std::string> present;
  if (form.Folders()) {
    for (const LibraryFolder& folder : form.Folders()->Entries()) present.insert(folder.path);
  }
  for (const OwnTrack* track : index.Untaken()) {
    const std::string_view path = track->sound_file;
    if (!path.starts_with(prefix)) continue;
    const std::size_t slash = path.find('/', prefix.size());
    if (slash == std::string_view::npos || slash == prefix.size()) continue;
    std::string folder(path.substr(0, slash));
    if (present.contains(folder) || vanished.contains(folder)) continue;
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::path(folder), error)) continue;
    vanished.insert(std::move(folder));
  }
  return vanished;
}

// Records which subfolders of LibraryRoot are disks of their own now; a
// recorded one that is gone (`vanished`), or is there without a music file
// (`empty`: a mount point left while its disk is out), stays recorded.
void RecordMounts(LibraryForm& form, const std::set<std::string>& recorded, const std::set<std::string>& vanished,
                  const std::set<std::string>& empty) {
  std::set<std::string> mounts;
  const std::string& root = form.Settings().gLibraryRoot;
  if (form.Folders()) {
    for (const LibraryFolder& folder : form.Folders()->Entries()) {
      if (!folder.listed && IsMountPoint(folder.path, root)) mounts.insert(folder.path);
    }
  }
  for (const std::string& folder : recorded) {
    if (vanished.contains(folder) || empty.contains(folder)) mounts.insert(folder);
  }
  WriteLibraryMounts(form.Connection(), recorded, mounts);
}

// What may hold the sweep back, as the walk and the record of mounts found it.
struct SweepFacts {
  bool complete = false;                      // every folder and file the walk met could be read
  bool mounts_known = false;                  // which gone folder was a disk could be told (else the failure was logged)
  std::vector<std::string> missing;           // listed library folders missing or unreadable
  std::set<std::string> vanished_disks;       // gone folders that were disks of their own
  std::optional<std::string> emptied_folder;  // the first one empty now that held tracks at the last run
};

// A line for the host log: a message, or a note.
struct LogLine {
  bool message = true;
  std::string text;
};

// Why no album or track may be deleted this run: the lines to log (none
// where the failure was logged already); nothing when the sweep may run.
std::optional<std::vector<LogLine>> WhyNoSweep(const SweepFacts& facts) {
  constexpr std::string_view kKept = "; no album or track is deleted this run";
  if (!facts.mounts_known) return std::vector<LogLine>{};
  if (!facts.complete) {
    // A walk that did not see every file cannot tell a missing file from an
    // unread one (each of them was logged as an error).
    return std::vector<LogLine>{
        {false, "Reconcile: some folders or files could not be read" + std::string(kKept)}};
  }
  std::vector<LogLine> lines;
  // A listed folder that is gone (an unplugged disk) still holds its albums.
  for (const std::string& folder : facts.missing) {
    lines.push_back({true, "Reconcile: the library folder " + folder + " is missing or cannot be read" +
                               std::string(kKept)});
  }
  if (!lines.empty()) return lines;
  for (const std::string& folder : facts.vanished_disks) {
    lines.push_back({true, "Reconcile: the library folder " + folder +
                               " is gone (it was a disk of its own when last seen)" + std::string(kKept)});
  }
  if (!lines.empty()) return lines;
  if (facts.emptied_folder) {
    // An unmounted disk or a share not yet connected looks like an empty
    // folder: the library's own albums are kept rather than deleted. A folder
    // that held no music at the last run (a new one) holds nothing back.
    return std::vector<LogLine>{
        {true, "Reconcile: the library folder " + *facts.emptied_folder + " holds no music file" +
                   std::string(kKept)}};
  }
  return std::nullopt;
}

// Walks each library folder (once, whatever reaches it): whether every file
// could be read, the folders that hold no music file, and the first of them
// that held tracks at the last run.
void WalkLibraryFolders(LibraryForm& form, PhaseState& shared, OwnLibraryIndex& index, SweepFacts& facts,
                        std::set<std::string>& empty_folders) {
  FolderWalk walk(form, shared, index);
  bool all_read = true;
  bool walked_any = false;
  if (form.Folders()) {
    const LibraryRoads& roads = form.FolderRoads();
    for (const LibraryFolder& folder : form.Folders()->Entries()) {
      if (!roads.WalksLibraryFolder(folder.path)) continue;
      const FolderWalked walked = walk.ListLibraryFolder(folder);
      if (form.Abort().IsSet()) return;
      walked_any = true;
      all_read = walked.complete && all_read;
      if (!walked.empty) continue;
      empty_folders.insert(folder.path);
      if (!facts.emptied_folder && index.HasTrackBelow(folder.path)) facts.emptied_folder = folder.path;
    }
  }
  all_read = walk.Reconcile() && all_read;
  // A root without a library folder in it holds no music file either.
  const std::string& root = form.Settings().gLibraryRoot;
  if (!walked_any && index.HasTrackBelow(root)) facts.emptied_folder = root;
  facts.complete = all_read;
}

// The sweep: own tracks still numbered 0, and those whose files lie outside
// the library that no file of it took; then own albums still counting 0. False
// when it did not run to its end (nothing of it is kept).
bool Sweep(LibraryForm& form, PhaseState& shared, const OwnLibraryIndex& index) {
  Logger& log = form.Log();
  ErrorTrap trap(log, "RefreshDatabase");
  bool swept = false;
  trap.Line(40, [&] {
    db::Database& db = form.Connection();
    db::Transaction transaction(db);
    const std::uint64_t track_writes = db.Writes("Tracks");
    DeleteMissingTracks(form, shared, index);
    try {
      db.ExecuteCommand("DELETE FROM Albums WHERE Tracks = 0 AND Player = 1001");
      DeleteEach(db, "DELETE FROM Albums WHERE ID = ? AND Player = 1001", shared.marks.MarkedAlbums());
    } catch (const std::exception& failure) {
      log.LogFailure("Refresh Database Track=0 Query", 50, failure);
    }
    // The record of the files of the tracks deleted goes with them.
    if (db.Writes("Tracks") != track_writes || index.HadOtherTrackFiles()) {
      try {
        TrackFileWriter(db).ForgetGoneTracks();
      } catch (const std::exception& failure) {
        log.LogFailure("RefreshDatabase", 60, failure);
      }
    }
    transaction.Commit();
    swept = true;
  });
  return swept;
}

// The walk and, when nothing holds it back, the sweep; false when the sweep
// did not run (the marks are to be put back).
bool ReconcileAndSweep(LibraryForm& form, PhaseState& shared) {
  Logger& log = form.Log();
  ReconcileMarks& marks = shared.marks;
  const std::string& root = form.Settings().gLibraryRoot;
  std::error_code error;
  if (root.empty() || !std::filesystem::is_directory(std::filesystem::path(root), error)) {
    log.LogMessage("kvoMusic", "RefreshDatabase, No folder at library root " + root);
    return false;
  }

  ErrorTrap trap(log, "RefreshDatabase");
  std::optional<OwnLibraryIndex> index;
  shared.library_tracks.reset();
  trap.Line(20, [&] {
    LibraryTracks library;
    library.Stamp(form.Connection());
    index = OwnLibraryIndex::Load(shared.library_rows, form.Connection(), marks, library);
    index->SetLibraryFolders(LibraryFolderPaths(form));
    shared.library_tracks = std::move(library);
  });
  if (!index) return false;
  SweepFacts facts;
  std::set<std::string> empty_folders;  // every library folder that holds no music file
  trap.Line(30, [&] { WalkLibraryFolders(form, shared, *index, facts, empty_folders); });
  if (form.Abort().IsSet()) return false;

  // LibraryRoot's subfolders that held rows and are gone; those that were
  // disks of their own when last seen (unplugged) keep their rows.
  std::set<std::string> vanished;
  facts.mounts_known = !form.Settings().mLibraryDepth;  // else: once the record was read
  if (!facts.mounts_known) {
    trap.Line(35, [&] {
      vanished = VanishedFolders(form, *index);
      const std::set<std::string> recorded = ReadLibraryMounts(form.Connection());
      for (const std::string& folder : vanished) {
        if (recorded.contains(folder)) facts.vanished_disks.insert(folder);
      }
      facts.mounts_known = true;
      RecordMounts(form, recorded, vanished, empty_folders);
    });
  }
  if (form.Folders()) facts.missing = form.Folders()->Missing();
  if (const std::optional<std::vector<LogLine>> lines = WhyNoSweep(facts)) {
    for (const LogLine& line : *lines) {
      if (line.message) {
        log.LogMessage("kvoMusic", line.text);
      } else {
        log.LogNote("kvoMusic", line.text);
      }
    }
    return false;
  }

  for (const std::string& folder : vanished) {
    log.LogNote("kvoMusic", "Reconcile: the library folder " + folder + " is gone: its albums and tracks are removed");
  }
  return Sweep(form, shared, *index);
}

}  // namespace

void RefreshDatabase(LibraryForm& form, PhaseState& shared) {
  if (ReconcileAndSweep(form, shared)) {
    shared.marks.Swept();
  } else {
    shared.marks.PutBack(form.Log(), form.Connection());
  }
}

}  // namespace kvo::maintenance
