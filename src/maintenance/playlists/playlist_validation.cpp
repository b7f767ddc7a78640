/*
 * Checks playlist entries against two sources: the rows captured from the playlists earlier and an
 * index of the library's tracks as they are now. RefreshPlaylist reads the index, maps the
 * captured rows, then gives the lines of one file at a time to a FileValidation. That finds an
 * entry's row by file name, CDJID and old number, and takes the track's present album and number
 * through the row's ID. The Processed mark on a row, shared through the work set, exposes a
 * repeated entry. A file is touched only after its last line has been checked.
 */
#include "maintenance/playlists/playlist_validation.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "common/text.h"
#include "common/vb.h"
#include "maintenance/folders/folder_listing.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/playlists/playlist_files.h"
#include "maintenance/playlists/track_index.h"
#include "maintenance/run/library_form.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {
namespace {

namespace fs = std::filesystem;

// The captured rows by file name, folded CDJID and zero-based track number.
using CapturedRows = std::map<std::tuple<std::string, std::string, double>, PlaylistWorkRow*>;

// Rows lacking a part of the key are left out, and of two rows with the same key the first stays,
// because emplace does not overwrite. The map points into the work set, so its rows must stay in
// place while the map is used.
CapturedRows IndexCapturedRows(PlaylistWorkSet& work_set) {
  CapturedRows rows;
  for (PlaylistWorkRow& row : work_set.Rows()) {
    if (!row.Playlist || !row.CDJID || !row.Track) continue;
    rows.emplace(std::make_tuple(*row.Playlist, FoldedKey({*row.CDJID}), static_cast<double>(*row.Track)), &row);
  }
  return rows;
}

class FileValidation {
 public:
  FileValidation(Logger& log, const TrackIndex& tracks, const CapturedRows& captured, std::string name)
      : log_(log), tracks_(tracks), captured_(captured), name_(std::move(name)) {}

  // The lines that stay; sets Changed() when any line was dropped or rewritten.
  std::vector<std::string> Validate(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    if (lines.empty()) return kept;
    // The first line is no entry and stays unchecked, so a result of one line means that no entry
    // is left.
    kept.push_back(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (std::optional<std::string> line = Entry(lines[i])) kept.push_back(std::move(*line));
    }
    return kept;
  }

  bool Changed() const noexcept { return changed_; }

 private:
  // The line as it stays, or nothing when it is removed.
  std::optional<std::string> Entry(const std::string& line) {
    // A blank line goes without a log line but still counts as a change, so the file is written
    // back.
    if (Trim(line).empty()) return Drop();
    const std::vector<std::string> parts = EntryParts(line);
    if (parts.size() < 2) return Drop(", " + line + " removed because of incorrect syntax");
    const std::string& cdjid = parts[0];
    const std::string& number = parts[1];
    // The track the entry named when the playlists were captured keeps its
    // row when its file moves: the entry follows it, to another album too.
    const auto found = number != "-1" && IsNumeric(number)
                           ? captured_.find(std::make_tuple(name_, FoldedKey({cdjid}), ToDouble(Variant(number))))
                           : captured_.end();
    const PlaylistWorkRow* captured = found == captured_.end() ? nullptr : found->second;
    // Stays empty when the entry has no captured row, the row has no ID, or the track is gone or
    // has no CDJID.
    const std::optional<std::string_view> album =
        captured != nullptr && captured->ID ? tracks_.AlbumOf(*captured->ID) : std::nullopt;
    // An entry whose CDJID has vanished still stays when its captured track now lies on another
    // album.
    if (!tracks_.HasAlbum(cdjid) && !album) return Drop(", " + line + " removed because CDJID no longer exists");
    // An entry numbered -1 needs only its album: it stays as written and is never tested for
    // repetition.
    if (number == "-1") return line;
    // A number that is not numeric ends here too, since it was never looked up.
    if (found == captured_.end()) {
      return Drop(" record could not be retrieved from temp database for CDJID " + cdjid + ", Track " + number);
    }
    PlaylistWorkRow& row = *found->second;
    // The file name is part of the key, so the same track in two playlists is no duplicate; only a
    // second entry of this file that reaches the same row is.
    if (row.Processed.value_or(0) == 1) {
      return Drop(" contains duplicate track " + number + " on " + cdjid + " and was removed");
    }
    row.Processed = 1;
    const std::optional<std::int64_t> track = row.ID ? tracks_.TrackNumber(*row.ID) : std::nullopt;
    if (!track) return Drop(", " + line + " removed because Track ID no longer exists");
    // The library counts tracks from 1 and the playlist from 0: track 5 is written as 4.
    const std::string t = std::to_string(*track - 1);
    // Compared folded, so a CDJID that differs only in letter case is no move. For example, "A1 4"
    // becomes "B2 2" when its track is now number 3 of album B2.
    if (album && FoldedKey({*album}) != FoldedKey({cdjid})) {
      std::string entry = std::string(*album) + " " + t;
      changed_ = true;
      log_.LogNote("kvoMusic", "Playlist " + name_ + ", " + line + " follows its track to " + entry);
      return entry;
    }
    std::string entry = cdjid + " " + t;
    // The CDJID keeps the file's own spelling; only a number whose text differs makes the file
    // count as changed.
    if (number != t) {
      changed_ = true;
      log_.LogNote("kvoMusic", "Playlist " + name_ + ", " + "Track # updated from " + number + " to " + entry);
    }
    return entry;
  }

  // Removes the line; logs "Playlist <name><message>" unless the message is empty.
  std::optional<std::string> Drop(const std::string& message = {}) {
    changed_ = true;
    if (!message.empty()) log_.LogNote("kvoMusic", "Playlist " + name_ + message);
    return std::nullopt;
  }

  Logger& log_;
  const TrackIndex& tracks_;
  const CapturedRows& captured_;
  std::string name_;
  bool changed_ = false;
};

}  // namespace

// Nothing is written before the track index has been read. Each file is handled under a trap of
// its own, so an error in one is reported and the loop goes on with the next.
void RefreshPlaylist(LibraryForm& form, PhaseState& shared) {
  Logger& log = form.Log();
  ErrorTrap trap(log, "Refresh Playlist Error:");
  trap.Line(10, [&] { log.SetItem("1. Update Existing Playlists"); });
  if (form.Abort().IsSet()) return;
  const fs::path folder = SettingFolder(form.Settings().gPlayListPath);
  std::optional<std::vector<fs::path>> listed = FilesIfListed(folder);
  // The generated playlists phase 9 writes anew are not validated.
  const auto regenerated = [&](const fs::path& file) { return shared.regenerated_playlists.contains(file.lexically_normal()); };
  if (listed) std::erase_if(*listed, regenerated);
  if (listed && std::none_of(listed->begin(), listed->end(), [](const fs::path& file) { return HasExtension(file, ".pla"); })) {
    // No playlist to update: the tracks are not needed, a table that cannot be read is reported all the same.
    trap.Line(20, [&] { TrackIndex::CheckReadable(form.Connection()); });
    return;
  }
  std::optional<TrackIndex> tracks;
  trap.Line(20, [&] { tracks = TrackIndex::Read(shared.library_rows, form.Connection()); });
  // Without the library's tracks every entry would look gone: leave the files alone.
  if (!tracks) return;
  if (!FolderExists(folder)) return;
  // The work set is dereferenced below, so one is built when none is there.
  if (!form.ORs()) BuildORsRecordset(form.ORs());
  PlaylistWorkSet& work_set = *form.ORs();
  const CapturedRows captured = IndexCapturedRows(work_set);
  std::vector<fs::path> files;
  // When the first listing gave nothing, the folder is listed again here, where a failure is
  // trapped and reported.
  trap.Line(30, [&] { files = listed ? std::move(*listed) : ListFiles(folder); });
  std::size_t file_number = 0;
  for (const fs::path& file : files) {
    ++file_number;
    if (!HasExtension(file, ".pla") || regenerated(file)) continue;
    const std::string name = file.filename().string();
    trap.Line(40, [&] { log.SetItem("1. Update Existing Playlists - " + name, {file_number, files.size()}); });
    // Without a complete capture, numbered entries would find no row and be dropped as if their
    // tracks were gone.
    if (work_set.UnreadPlaylists().contains(name)) {
      log.LogMessage("kvoMusic", "Playlist " + name + " left unchanged because it could not be read before the update");
      continue;
    }
    trap.Line(50, [&] {
      FileValidation validation(log, *tracks, captured, name);
      const std::vector<std::string> kept = validation.Validate(ReadTextLines(file));
      // Leaves only this file's step; a file with nothing to change is not written, even if it
      // holds no entry.
      if (!validation.Changed()) return;
      if (kept.size() < 2) {
        log.LogNote("kvoMusic", "Playlist " + name + " delete because no valid entries remain");
        fs::remove(file);
        ++form.Summary().playlists_deleted;
      } else {
        WriteTextLines(file, kept);
      }
    });
  }
}

}  // namespace kvo::maintenance
