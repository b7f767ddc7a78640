#include "maintenance/reconcile/track_rows.h"

#include <algorithm>
#include <cmath>

#include "common/local_time.h"
#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/reconcile/album_rows.h"
#include "maintenance/reconcile/own_library_index.h"
#include "maintenance/reconcile/reconcile_tag.h"
#include "maintenance/run/library_form.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

std::string InOtherLetterCase(std::string_view sound_file, std::string_view path) {
  // A computer's name before the path stays.
  return std::string(sound_file.substr(0, sound_file.size() - WithoutComputerName(sound_file).size())) +
         std::string(path);
}

int LengthInComment(std::string_view comment) {
  constexpr std::string_view kOpen = "Length='";
  const std::size_t open = comment.find(kOpen);
  if (open == std::string_view::npos) return -1;
  const std::size_t start = open + kOpen.size();
  const std::size_t close = comment.find('\'', start);
  if (close == std::string_view::npos) return -1;
  const std::string_view text = comment.substr(start, close - start);
  if (!IsNumeric(text)) return -1;
  const double seconds = BankersRound(ToDouble(Variant(std::string(text))));
  if (seconds < 0 || seconds > 32767) return -1;
  return static_cast<int>(seconds);
}

TrackRows::TrackRows(LibraryForm& form, PhaseState& shared, OwnLibraryIndex& index, BatchedTransaction& batch)
    : form_(form),
      marks_(shared.marks),
      scan_(shared.scan),
      moved_(shared.moved_files),
      index_(index),
      batch_(batch),
      insert_(form.Connection().Prepare(
          "INSERT INTO Tracks (CDJID, Minutes, Seconds, Track, Title, Artist, SoundFile, Notes, DateAdded, "
          "DateReleased, DateLastPlayed, Frames, Rating1, Rating2, Rating3, Rating4, TimesPlayed, TimePlayed, "
          "\"Group\", NeverPlay) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0)")),
      attach_(form.Connection().Prepare("UPDATE Tracks SET CDJID = ?, Title = ?, Artist = ? WHERE ID = ?")),
      move_(form.Connection().Prepare("UPDATE Tracks SET SoundFile = ?, CDJID = ?, Title = ?, Artist = ? WHERE ID = ?")),
      set_track_(form.Connection().Prepare("UPDATE Tracks SET Track = ? WHERE ID = ?")),
      files_(form.Connection()) {}

bool TrackRows::SetTrack(std::int64_t id, std::int64_t track) {
  marks_.TrackSet(id);
  const TrackAt row = index_.FindTrack(id);
  if (row != kNoPlace && index_.Track(row).stored_track == track) {
    index_.SetTrackNumber(id, track);
    return true;
  }
  batch_.Write();
  set_track_.Reset();
  set_track_.BindAll(track, id);
  set_track_.Execute();
  index_.SetTrackNumber(id, track);
  return form_.Connection().Changes() > 0;
}

std::vector<AlbumFile> TrackRows::Admit(std::vector<AlbumFile> files, bool& complete) {
  std::vector<AlbumFile> admitted;
  admitted.reserve(files.size());
  for (AlbumFile& file : files) {
    if (file.row == kNoPlace && !file.tag) {
      FileTag tag = ReadReconcileTag(form_.Log(), file.file, scan_, form_.gGenreNames());
      if (tag.result != TagRead::kRead) {
        complete = complete && tag.result != TagRead::kUnreadable;
        continue;
      }
      file.tag = std::move(tag);
    }
    admitted.push_back(std::move(file));
  }
  return admitted;
}

void TrackRows::Record(TrackAt at, const AlbumFile& album_file) {
  const ListedFile& file = album_file.file;
  TrackFile now = FoundFile(file);
  const std::optional<TrackFile>& recorded = index_.Track(at).file;
  // A recording not read (the file unreadable since) is the one recorded.
  now.recording = album_file.recording != 0 ? album_file.recording : recorded ? recorded->recording
                                                                              : 0;
  const bool same = recorded && recorded->device == now.device && recorded->inode == now.inode &&
                    recorded->size == now.size && recorded->modified_ns == now.modified_ns &&
                    recorded->born_ns == now.born_ns && recorded->recording == now.recording;
  if (same && now.born_ns != 0) return;
  // Without a time of birth the tag is part of what tells the file: a tag
  // written since (its time kept) is recorded anew.
  std::optional<std::uint64_t> tag;
  try {
    const std::optional<std::string>& trailer = scan_.Trailer(file.path);
    tag = trailer ? TagHash(*trailer) : 0;
  } catch (const std::exception&) {
    // Recorded without its tag: known again by its device and inode alone.
  }
  if (same && (!tag || *tag == recorded->tag)) return;
  now.tag = tag.value_or(0);
  batch_.Write();
  files_.Write(index_.Track(at).id, now);
  index_.Track(at).file = now;
}

TrackRows::Placed TrackRows::Place(const AlbumFile& album_file, std::string_view artist, std::string_view album,
                                   std::string_view cdjid, int file_count, std::size_t folder) {
  ErrorTrap trap(form_.Log(), "ProcessTracks");
  const ListedFile& file = album_file.file;
  Placed placed;
  const std::string title = GetTrackName(file.path, form_.Settings().mFlatStructure);
  if (album_file.row != kNoPlace) {
    // Looked up by its place here, as each file is: a row added for an
    // earlier file of the album may have moved every track of the index.
    OwnTrack& row = index_.Track(album_file.row);
    std::string moved_to;  // the row's new sound file when the file has another path
    if (WithoutComputerName(row.sound_file) != file.path) {
      // A computer's name before a path in another letter case stays.
      moved_to = album_file.by_sound_file ? InOtherLetterCase(row.sound_file, file.path) : file.path;
    }
    trap.Line(30, [&] {
      if (!moved_to.empty()) {
        batch_.Write();
        move_.Reset();
        move_.BindAll(moved_to, cdjid, title, artist, row.id);
        move_.Execute();
        moved_.push_back({row.sound_file, moved_to});
        row.sound_file = moved_to;
        row.cdjid = cdjid;
        row.title = title;
        row.artist = artist;
      } else if (row.cdjid != cdjid || row.title != title || row.artist != artist) {
        batch_.Write();
        attach_.Reset();
        attach_.BindAll(cdjid, title, artist, row.id);
        attach_.Execute();
        row.cdjid = cdjid;
        row.title = title;
        row.artist = artist;
      }
      // A row found again offers the number it holds: the one a phase set
      // this run, else the stored one that the duplicate removal's mark hides,
      // so that a run over unchanged files changes no number.
      placed = {row.id, row.track != 0 ? row.track : row.stored_track, true, true};
    });
    trap.Line(40, [&] { Record(album_file.row, album_file); });
    return placed;
  }

  // A new row; its number and length come from the tag.
  const FileTag tag = album_file.tag ? *album_file.tag
                                     : ReadReconcileTag(form_.Log(), file, scan_, form_.gGenreNames());
  if (tag.result != TagRead::kRead) {
    placed.complete = tag.result != TagRead::kUnreadable;
    return placed;
  }
  std::int64_t track = -1;
  int minutes = -1;
  int seconds = -1;
  const std::vector<std::string> parts = Split(tag.text, "|");
  if (!tag.text.empty() && parts.size() >= 8) {
    trap.Line(50, [&] {
      if (IsNumeric(parts[7])) {
        const double number = BankersRound(ToDouble(Variant(parts[7])));
        if (number <= file_count) track = static_cast<std::int64_t>(number);
      }
    });
    const int length = LengthInComment(parts[5]);
    if (length >= 0) {
      minutes = length / 60;
      seconds = length % 60;
    }
  }
  TrackAt added_at = kNoPlace;
  trap.Line(70, [&] {
    batch_.Write();
    insert_.Reset();
    insert_.BindAll(cdjid, minutes, seconds, track, title, artist, file.path, "Album: " + std::string(album),
                    now_, kZeroDate, kZeroDate);
    insert_.Execute();
    const std::int64_t id = form_.Connection().LastInsertRowId();
    OwnTrack added{id, std::string(cdjid), title, std::string(artist), file.path, track, track};
    added.taken = true;
    added.folder = folder;
    added_at = index_.AddTrack(std::move(added));
    placed = {id, track, true, true};
  });
  if (added_at != kNoPlace) trap.Line(80, [&] { Record(added_at, album_file); });
  return placed;
}

bool TrackRows::ProcessTracks(std::string_view artist, std::string_view album, std::string_view cdjid,
                              std::vector<AlbumFile> files, int file_count, std::size_t folder) {
  ErrorTrap trap(form_.Log(), "ProcessTracks");
  now_ = LogTimestamp(form_.Clock()());
  bool complete = true;
  std::vector<bool> taken(static_cast<std::size_t>(std::max(file_count, 0)) + 1, false);
  const auto valid = [&](std::int64_t t) { return t >= 1 && t <= file_count; };

  // Oldest file first; files of the same date keep their name order.
  std::stable_sort(files.begin(), files.end(),
                   [](const AlbumFile& a, const AlbumFile& b) { return a.file.modified_ns < b.file.modified_ns; });
  struct Waiting {
    std::int64_t id;
    const ListedFile* file;
    bool cleared;  // its number was valid but taken, or above the count: -1 until it gets one
  };
  std::vector<Waiting> waiting;
  for (const AlbumFile& file : files) {
    const Placed row = Place(file, artist, album, cdjid, file_count, folder);
    complete = complete && row.complete;
    if (!row.placed) continue;
    const std::int64_t t = row.track;
    if (valid(t) && !taken[static_cast<std::size_t>(t)]) {
      taken[static_cast<std::size_t>(t)] = true;
      trap.Line(20, [&] { SetTrack(row.id, t); });  // a number kept is set (its mark goes)
      continue;
    }
    waiting.push_back({row.id, &file.file, valid(t) || t > file_count});
  }

  // Each waiting row is written once, with its final number.
  for (const Waiting& row : waiting) {
    const auto free = std::find(taken.begin() + 1, taken.end(), false);
    if (free == taken.end()) {
      form_.Log().LogMessage("kvoMusic", "Unable to find a track number for " + row.file->path);
      if (row.cleared) trap.Line(90, [&] { SetTrack(row.id, -1); });
      continue;
    }
    *free = true;
    const auto number = static_cast<std::int64_t>(free - taken.begin());
    trap.Line(110, [&] {
      if (!SetTrack(row.id, number)) {
        form_.Log().LogMessage("kvoMusic",
                               "Database record missing during track number update for ID " + std::to_string(row.id));
      }
    });
  }

  for (int i = 1; i <= file_count; ++i) {
    if (!taken[static_cast<std::size_t>(i)]) {
      form_.Log().LogNote("kvoMusic", "Reconcile Track Number " + std::to_string(i) + " Missing from " +
                                          std::string(artist) + "\\" + std::string(album));
    }
  }
  return complete;
}

}  // namespace kvo::maintenance
