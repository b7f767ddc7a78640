#include "maintenance/reconcile/album_rows.h"

#include "common/local_time.h"
#include "maintenance/reconcile/own_album_ids.h"
#include "maintenance/reconcile/own_library_index.h"
#include "maintenance/run/library_form.h"
#include "maintenance/writes/batched_transaction.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

AlbumRows::AlbumRows(LibraryForm& form, ReconcileMarks& marks, OwnLibraryIndex& index, BatchedTransaction& batch)
    : form_(form),
      marks_(marks),
      index_(index),
      batch_(batch),
      set_count_(form.Connection().Prepare("UPDATE Albums SET Tracks = ? WHERE ID = ?")),
      rename_(form.Connection().Prepare("UPDATE Albums SET Title = ?, Artist = ? WHERE ID = ?")),
      insert_(form.Connection().Prepare(
          "INSERT INTO Albums (CDJID, Title, Artist, Player, LocationValid, Position, FrameOffset, Frames, \"Group\", "
          "DateAdded, DateReleased, DateLastPlayed, Tracks, Minutes, Seconds, Rating1, Rating2, Rating3, Rating4, "
          "TimesPlayed, TimePlayed, NeverPlay) "
          "VALUES (?, ?, ?, 1001, 1, 0, -1, 0, -1, ?, ?, ?, ?, -1, -1, 0, 0, 0, 0, 0, 0, 0)")) {}

std::string AlbumRows::ProcessOneAlbum(std::string_view artist, std::string_view title, std::int16_t file_count,
                                       AlbumAt at) {
  ErrorTrap trap(form_.Log(), "ProcessOneAlbum");
  std::string cdjid(kNoCDJID);
  if (at != kNoPlace) {
    OwnAlbum& found = index_.Album(at);
    // A folder left without files accounts for no file: the album's tracks may still be met elsewhere.
    if (file_count > 0) found.taken = true;
    cdjid = found.cdjid;
    marks_.AlbumReached(found.id);
    if (found.title != title || found.artist != artist) {
      // Found in another letter case, or moved whole: the album takes its folder's names.
      trap.Line(20, [&] {
        batch_.Write();
        rename_.Reset();
        rename_.BindAll(title, artist, found.id);
        rename_.Execute();
        index_.RenameAlbum(at, title, artist);
      });
    }
    if (found.tracks != file_count) {
      trap.Line(30, [&] {
        // Written only when the stored count differs (a marked count is seen as 0).
        if (found.stored_tracks != file_count) {
          batch_.Write();
          set_count_.Reset();
          set_count_.BindAll(static_cast<int>(file_count), found.id);
          set_count_.Execute();
        }
        marks_.AlbumSet(found.id);
        found.tracks = found.stored_tracks = file_count;
      });
    }
    return cdjid;
  }
  if (file_count <= 0) return cdjid;
  trap.Line(50, [&] {
    db::Database& db = form_.Connection();
    batch_.Write();
    if (!own_ids_) own_ids_ = OwnCDJIDs::Read(form_.Log(), db);
    if (!own_ids_) return;  // logged: no album is added
    std::string next = own_ids_->Next(form_.Log());
    const std::string now = LogTimestamp(form_.Clock()());
    insert_.Reset();
    insert_.BindAll(next, title, artist, now, kZeroDate, kZeroDate, static_cast<int>(file_count));
    insert_.Execute();
    OwnAlbum added{db.LastInsertRowId(), next, file_count, file_count};
    added.taken = true;  // this folder's: no other folder of its names in other letter case takes it
    index_.AddAlbum(title, artist, std::move(added));
    own_ids_->Add(next);
    cdjid = std::move(next);
  });
  return cdjid;
}

}  // namespace kvo::maintenance
