#include "maintenance/tags/id3_verification.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/local_time.h"
#include "common/path_text.h"
#include "common/text.h"
#include "common/utf8.h"
#include "common/variant.h"
#include "common/vb.h"
#include "maintenance/folders/music_folder_listing.h"
#include "maintenance/id3/rename_journal.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/names/name_cleaners.h"
#include "maintenance/phase_state/kept_differences.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/read_ahead/music_folder_scan.h"
#include "maintenance/read_ahead/track_files.h"
#include "maintenance/reconcile/reconcile_tag.h"
#include "maintenance/run/library_form.h"
#include "maintenance/tags/song_file_names.h"
#include "maintenance/tags/track_tag_queries.h"
#include "maintenance/writes/batched_transaction.h"
#include "maintenance/writes/grouped_insert.h"
#include "platform/db/database.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {

namespace fs = std::filesystem;

namespace {

using GenreDictionary = std::unordered_map<std::string, std::string>;

// The title a file's name gives: the name without ".mp3" and "artist - ".
std::string FileTitle(const std::string& artist, std::string_view name) {
  return ReplaceAll(ReplaceAll(name, ".mp3", ""), artist + " - ", "");
}

// The genre of the dictionary's row of the artist, album and title, or null;
// `key` is where the key is made.
const std::string* FindGenre(const GenreDictionary& genres, std::string_view artist, std::string_view album,
                             std::string_view title, std::string& key) {
  key.assign(artist).append(album).append(title);
  const auto genre = genres.find(key);
  return genre == genres.end() ? nullptr : &genre->second;
}

constexpr std::array<std::string_view, 10> kPartNames = {"Tag", "Song", "Artist", "Album", "Year",
                                                         "Comment", "Ver", "Track", "Genre", ""};

// The first `count` characters of a UTF-8 text.
std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    char32_t code_point = 0;
    const std::size_t length = DecodeUtf8(text, at, code_point);
    at += length == 0 ? 1 : length;
  }
  return text.substr(0, at);
}

// Splits the tag text at each "|" into `parts` (their buffers kept from the
// file before); false unless that gives the reader's kTagTextParts parts.
bool SplitTagText(std::string_view text, std::vector<std::string>& parts) {
  if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')) + 1 != kTagTextParts) return false;
  parts.resize(kTagTextParts);
  std::size_t start = 0;
  for (std::string& part : parts) {
    const std::size_t end = std::min(text.find('|', start), text.size());
    part.assign(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// Starts reading the album folders' files and trailers of a library folder
// on other threads, ahead of its walk as it goes.
void ReadAheadAlbums(LibraryForm& form, MusicFolderScan& scan, const std::string& library_path) {
  scan.ReadAheadAlbums(
      library_path, [&](std::string_view artist) { return IsExcludedArtist(form.Settings(), artist); }, true);
}

// True when the entry at `path` is a symbolic link.
bool IsLink(const std::string& path) {
  struct stat entry {};
  return ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

class FolderVerification {
 public:
  FolderVerification(LibraryForm& form, const std::vector<LibraryFolder>& folders, MusicFolderScan& scan,
                     TrackTagQueries& tracks, BatchedTransaction& batch, RenameJournal& renames,
                     KeptDifferences& kept)
      : form_(form),
        folders_(folders),
        roads_(form.FolderRoads()),
        scan_(scan),
        tracks_(tracks),
        batch_(batch),
        renames_(renames),
        kept_(kept),
        tags_(scan.TagSource(form.gGenreNames())),
        insert_(form.Connection(), batch,
                "INSERT INTO SpinnerID3Differences (UpdateTime, Artist, Album, Track, Field, ID3Value, DBValue) VALUES ",
                "(?, ?, ?, ?, ?, ?, ?)", 7) {}

  void VerifyID3TagsFolder(const LibraryFolder& folder) {
    Logger& log = form_.Log();
    ErrorTrap trap(log, "VerifyID3TagsFolder");
    update_time_ = LogTimestamp(form_.Clock()());
    library_path_ = folder.path;
    MusicFolderScan& scan = scan_;
    std::vector<ListedFolder> artists;
    trap.Line(20, [&] { artists = scan.Subfolders(nullptr, folder.path); });
    int n = 0;
    for (const ListedFolder& artist : artists) {
      ++n;
      log.SetItem(std::to_string(n) + ". Verify ID3 for Artist " + artist.name,
                  {static_cast<std::size_t>(n), artists.size()});
      if (form_.Abort().IsSet()) return;
      // A folder reached again by another road is walked by that one alone: its
      // files are not compared with, or renamed after, this road's names.
      if (IsExcludedArtist(form_.Settings(), artist.name) || !roads_.Walks(artist.path)) continue;
      std::vector<ListedFolder> albums;
      trap.Line(50, [&] { albums = scan.Subfolders(nullptr, artist.path); });
      for (const ListedFolder& album : albums) {
        if (!roads_.Walks(album.path)) continue;
        std::vector<ListedFile> files;
        trap.Line(60, [&] { files = scan.Files(nullptr, album.path, true); });
        for (ListedFile& file : files) {
          trap.Line(70, [&] { VerifyFile(artist.name, album, file); });
          trap.Line(80, [&] { batch_.UnitDone(); });
        }
      }
    }
  }

 private:
  void AddRow(const std::string& artist, const std::string& album, const std::string& track, std::string_view field,
              std::string_view id3_value, std::string_view db_value) {
    if (rows_kept_) return;  // the rows a stopped run kept say it
    batch_.Write();
    insert_.Add(update_time_, artist, album, track, field, id3_value, db_value);
    ++file_rows_;
  }

  // Gives the file the name `name` in its folder (song_file_names.h);
  // true unless it keeps its own. A rename is journaled first (its row is
  // committed with the phase's next commit); a file deleted, or renamed
  // without a journal, has its row committed at once (`commit_now_`).
  // Throws on a failing rename or delete.
  bool MoveTo(ListedFile& file, const std::string& name, bool* deleted) {
    const std::string before = file.path;
    const bool journaled =
        renames_.Add({before, (fs::path(before).parent_path() / name).string(), file.device, file.inode});
    const NameChange change = GiveSongFileName(form_.Log(), file, name);
    if (change == NameChange::kKept) return false;
    if (change == NameChange::kDeletedCopy) {
      ++form_.Summary().files_deleted;
      *deleted = true;
      commit_now_ = true;
      scan_.Changed(before);
    } else {
      ++form_.Summary().files_renamed;
      commit_now_ = commit_now_ || !journaled;
      scan_.Renamed(before, file.path);
    }
    return true;
  }

  // The file as its record would hold it: its tag read, and, where records
  // hold recordings, its recording (the one a record knows it by, else read;
  // `known` says which).
  TrackFile FileOf(const ListedFile& file, bool* known = nullptr) {
    TrackFile found = FoundFile(file);
    found.tag = TagHash(TrailerOf(file));
    if (tracks_.HasRecordings()) {
      found.recording = tracks_.KnownRecording(found, file.path);
      if (known != nullptr) *known = found.recording != 0;
      if (found.recording == 0) found.recording = scan_.Recording(file.path);
    }
    return found;
  }

  // The file's trailer; "" when it has none or cannot be read.
  std::string_view TrailerOf(const ListedFile& file) {
    try {
      if (const std::optional<std::string>& trailer = scan_.Trailer(file.path)) return *trailer;
    } catch (const std::exception&) {
      // Unread: known by its device, inode and birth alone.
    }
    return {};
  }

  // The track the file is, by the song it holds, then the file itself,
  // before its names (TrackTagQueries::RowOfFile). A file no record knows
  // as it is (new, or changed) first meets every file of the library: the
  // recordings they hold tell whose song it is. So does a file whose names
  // name a recorded track: whether one of them is that track's file decides
  // whether the names may find it. Nothing when that cannot be told (a
  // folder unread, the run stopped meanwhile): the file is left as it is,
  // its track neither found nor passed by.
  std::optional<TrackTagQueries::FileRow> RowOf(const ListedFile& file, const std::string& artist,
                                                const ListedFolder& album, const std::string& title) {
    if (file.device == 0 && file.inode == 0) return TrackTagQueries::FileRow{};
    bool known = false;
    const TrackFile found = FileOf(file, &known);
    if (tracks_.HasRecordings() && !known) MeetEveryFileOnce(album);
    const TrackTagQueries::FileRow row = tracks_.RowOfFile(found, file.path, TrailerOf(file));
    if (!row.by_names || tracks_.EveryFileKnown() || !tracks_.NamesARecordedTrack(artist, album.name, title)) {
      return row;
    }
    MeetEveryFileOnce(album);
    if (tracks_.EveryFileKnown()) return tracks_.RowOfFile(found, file.path, TrailerOf(file));
    if (meeting_failed_) {
      form_.Log().LogNote("kvoMusic", "Verify ID3: " + file.path +
                                          " is left as it is: whether its track's recorded file is elsewhere in the "
                                          "library cannot be told while a folder of it cannot be read");
    }
    return std::nullopt;
  }

  // MeetEveryFile, unless it was tried; the files of `album` (the folder
  // walked) are then read from its listing again.
  void MeetEveryFileOnce(const ListedFolder& album) {
    if (tracks_.EveryFileKnown() || meeting_failed_) return;
    MeetEveryFile();
    scan_.Files(nullptr, album.path, true);
  }

  // Tells the track queries of every music file the tag check walks, in
  // every library folder, with the recording each holds (those no record
  // knows read a few at once); when a folder cannot be read, or the run is
  // stopped meanwhile, which records are stale stays unknown.
  void MeetEveryFile() {
    MusicFolderScan& scan = scan_;
    try {
      std::vector<std::string> paths;  // the files no record knows as they are
      const auto each_file = [&](const auto& each) {
        for (const LibraryFolder& folder : folders_) {
          if (!roads_.WalksLibraryFolder(folder.path)) continue;
          for (const ListedFolder& artist : scan.Subfolders(nullptr, folder.path)) {
            form_.Log().LetPendingEventsRun();
            if (form_.Abort().IsSet()) return false;
            if (IsExcludedArtist(form_.Settings(), artist.name) || !roads_.Walks(artist.path)) continue;
            for (const ListedFolder& album : scan.Subfolders(nullptr, artist.path)) {
              if (!roads_.Walks(album.path)) continue;
              for (const ListedFile& file : scan.Files(nullptr, album.path, true)) {
                if (file.device != 0 || file.inode != 0) each(file);
              }
            }
          }
        }
        return true;
      };
      if (tracks_.HasRecordings()) {
        if (!each_file([&](const ListedFile& file) {
              TrackFile found = FoundFile(file);
              found.tag = TagHash(TrailerOf(file));
              if (tracks_.KnownRecording(found, file.path) == 0) paths.push_back(file.path);
            })) {
          return;
        }
        scan.Recordings(std::vector<std::string_view>(paths.begin(), paths.end()));
      }
      if (!each_file([&](const ListedFile& file) { tracks_.FileMet(FileOf(file), file.path, TrailerOf(file)); })) {
        return;
      }
    } catch (const std::exception&) {
      meeting_failed_ = true;  // the walk logs the folder it cannot read
      return;
    }
    tracks_.EveryFileMet();
  }

  void VerifyFile(const std::string& artist, const ListedFolder& album, ListedFile& file) {
    Logger& log = form_.Log();
    ErrorTrap trap(log, "VerifyID3TagsFolder");
    commit_now_ = false;
    file_rows_ = 0;

    // Brackets become parentheses.
    if (file.name.find_first_of("[]") != std::string::npos) {
      const std::string name = ReplaceAll(ReplaceAll(file.name, "[", "("), "]", ")");
      bool deleted = false;
      trap.Line(30, [&] { MoveTo(file, name, &deleted); });
      if (deleted) {
        batch_.Commit();
        return;
      }
    }

    // A tag with bytes Windows-1252 leaves undefined (most often UTF-8 text:
    // its names read so are no names to compare with or rename a file to), or
    // a "|" inside a field, is reported (once a run, the folder
    // reconciliation reads it too) and passed over here.
    const std::string tag_text = FormReadID3(log, file.path, tags_);
    if (tag_text.empty()) return;
    if (const TagFault fault = FindTagFault(tag_text); fault != TagFault::kNone) {
      ReportTagFault(log, scan_, file.path, fault);
      return;
    }
    if (!SplitTagText(tag_text, parts_)) return;
    std::vector<std::string>& parts = parts_;
    std::string title = FileTitle(artist, file.name);
    const std::optional<TrackTagQueries::FileRow> found_row = RowOf(file, artist, album, title);
    if (!found_row) return;
    const TrackTagQueries::FileRow& row = *found_row;
    const TrackTagQueries::TrackInfo info = tracks_.ID3TrackInfo(artist, album.name, title, row);
    const std::string& db_length = info.length;

    std::array<std::string_view, 10> expected{"TAG", title, artist, album.name, "", "", "", info.track, "", ""};
    const std::string* genre_name = FindGenre(form_.GenreDictionary(), artist, album.name, title, genre_key_);
    if (genre_name != nullptr) expected[8] = *genre_name;

    bool differs = false;
    bool title_differs = false;
    rows_kept_ = kept_.Holds(file.path);
    for (std::size_t i = 0; i < parts.size() && i < kPartNames.size(); ++i) {
      if (expected[i].empty()) continue;
      const std::string_view t = Trim(parts[i]);
      if (i == 1 && t.empty()) continue;  // a blank tag title is never a difference
      const int width = i < 6 ? kID3Widths[i] : 0;
      // A name is compared as a tag holds it: "?" for a character Windows-1252 lacks.
      const bool name = i >= 1 && i <= 3 && !IsAsciiText(expected[i]);
      if (TagValueEquals(t, name ? AsWrittenInTag(expected[i]) : expected[i], width, i == 7)) continue;
      differs = true;
      if (i == 1) {
        title_differs = true;
        if (rows_kept_) {
          // Renamed by a stopped run, and to be renamed again: this run's rows say it.
          batch_.Write();
          kept_.Drop(file.path);
          rows_kept_ = false;
        }
      }
      if (i != 7) AddRow(artist, album.name, title, kPartNames[i], t, expected[i]);
    }

    // The length in the comment, within 2 seconds of the database's.
    const std::size_t open = parts.size() > 5 ? parts[5].find("Length='") : std::string::npos;
    const std::size_t close = open == std::string::npos ? open : parts[5].find('\'', open + 8);
    if (close != std::string::npos) {
      const std::string tag_length = parts[5].substr(open + 8, close - open - 8);
      if (IsNumeric(tag_length)) {
        const bool lengths_differ =
            !IsNumeric(db_length) || std::abs(ToDouble(Variant(tag_length)) - ToDouble(Variant(db_length))) > 2;
        if (lengths_differ) {
          differs = true;
          AddRow(artist, album.name, title, "Comment", "Length=" + tag_length, "Length=" + db_length);
        }
      }
    }
    if (!differs) return;

    bool rename_refused = false;
    bool deleted = false;
    if (title_differs) {
      const std::string cleaned = NoNamingNasties(parts[1]);
      const std::string name = artist + " - " + cleaned + ".mp3";
      if (db::FoldCase(name) != db::FoldCase(file.name)) {
        if (!IsSafePathName(name) || Trim(cleaned).empty()) {
          LogSkipped(log, file.path, "the tag's title gives no file name");
          rename_refused = true;
        } else if (IsLink(file.path)) {
          // The tag is its target's: the link keeps the name it was given.
          rename_refused = true;
        } else {
          // A rename that fails leaves the row naming the file as it is.
          rename_refused = true;
          trap.Line(110, [&] { rename_refused = !MoveTo(file, name, &deleted); });
        }
      }
    }
    if (parts.size() > 7 && parts[7].empty()) {
      AddRow(artist, album.name, parts.size() > 1 ? parts[1] : std::string(), "Track Number Missing", "", "");
    }
    // A file renamed to its tag's title keeps its rows for a report, with the
    // commit that makes its rename durable: a later run finds it under that
    // name, with nothing to say of it.
    if (title_differs && !rename_refused && !deleted) {
      trap.Line(115, [&] {
        insert_.Flush();
        kept_.KeepLast(file.path, file_rows_);
      });
    }
    if (parts.size() > 5) parts[5].assign("Length='").append(db_length).append("'");
    const bool renamed = title_differs && !rename_refused;
    const std::int64_t id = tracks_.UpdateForID3Info(library_path_, artist, album.name, title, renamed, parts, row);
    // A track its names found follows the file to its new name by the file's
    // record too: another track that named the file's new path (a song gone
    // whose title the file took) does not take it by that path.
    if (id != 0 && renamed && !deleted && row.by_names && (file.device != 0 || file.inode != 0)) {
      trap.Line(120, [&] { tracks_.RecordFile(id, FileOf(file)); });
    }
    // A file deleted, or renamed without a journal: its row follows it at once.
    if (commit_now_) batch_.Commit();
  }

  LibraryForm& form_;
  const std::vector<LibraryFolder>& folders_;
  const LibraryRoads& roads_;
  MusicFolderScan& scan_;
  TrackTagQueries& tracks_;
  BatchedTransaction& batch_;
  RenameJournal& renames_;
  KeptDifferences& kept_;
  bool rows_kept_ = false;       // the current file's difference rows are those a stopped run kept
  int file_rows_ = 0;            // the difference rows written for the current file
  bool commit_now_ = false;      // the current file's row is to be committed with it
  bool meeting_failed_ = false;  // MeetEveryFile could not read every folder
  TagTextSource tags_;
  GroupedInsert insert_;
  std::string update_time_;
  std::string library_path_;
  std::string genre_key_;           // the genre dictionary's key of the file
  std::vector<std::string> parts_;  // the file's tag text split at its "|"
};

}  // namespace

bool TagValueEquals(std::string_view tag_value, std::string_view expected, int width, bool numbers) {
  // The same bytes, within the field's width: equal as text and as numbers.
  if (tag_value == expected && (width <= 0 || expected.size() <= static_cast<std::size_t>(width))) return true;
  if (numbers && IsNumeric(tag_value) && IsNumeric(expected)) {
    return ToDouble(Variant(std::string(tag_value))) == ToDouble(Variant(std::string(expected)));
  }
  std::string_view cut = width > 0 ? FirstCharacters(expected, static_cast<std::size_t>(width)) : expected;
  return FoldedEquals(Trim(cut), Trim(tag_value));
}

void VerifyID3Tags(LibraryForm& form, PhaseState& shared) {
  Logger& log = form.Log();
  const std::string& root = form.Settings().gLibraryRoot;
  std::error_code error;
  if (root.empty() || !fs::is_directory(fs::path(root), error)) {
    log.LogMessage("kvoMusic", "Verify ID3 Tags, No folder at library root " + root);
    return;
  }
  ErrorTrap trap(log, "VerifyID3Tags:");
  trap.Line(20, [&] {
    BatchedTransaction batch(form.Connection());
    const std::vector<LibraryFolder> none;
    const std::vector<LibraryFolder>& folders = form.Folders() ? form.Folders()->Entries() : none;
    // The read ahead ends with the verification, whichever way it ends.
    const struct StopsReadAhead {
      MusicFolderScan& scan;
      ~StopsReadAhead() { scan.StopReadAhead(); }
    } stops{shared.scan};
    // The first folder's files are read on other threads while the tracks are read here.
    if (!folders.empty()) ReadAheadAlbums(form, shared.scan, folders.front().path);
    TrackTagQueries tracks(log, shared.library_rows, form.Connection(), batch, &shared.marks);
    // The renames reach the database with the phase's commits: one for many files.
    RenameJournal renames(log, form.TagJournal());
    batch.AfterCommit([&renames] { renames.Committed(); });
    KeptDifferences kept(form.Connection());
    FolderVerification verification(form, folders, shared.scan, tracks, batch, renames, kept);
    for (std::size_t n = 0; n < folders.size(); ++n) {
      if (!form.FolderRoads().WalksLibraryFolder(folders[n].path)) continue;
      if (n > 0) ReadAheadAlbums(form, shared.scan, folders[n].path);
      verification.VerifyID3TagsFolder(folders[n]);
      batch.Commit();
      // Renames that changed no row are as committed as the rest.
      renames.Committed();
    }
    batch.AfterCommit(nullptr);
    // A whole walk's report holds every row kept, this run's and those of
    // runs stopped before: they are let go once the run reaches its end.
    shared.tag_check_whole = !form.Abort().IsSet();
  });
}

}  // namespace kvo::maintenance
