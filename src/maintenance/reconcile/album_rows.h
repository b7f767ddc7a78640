#pragma once

// The own Albums row of one album folder or flat group: the album found for
// it (the album whose files all came to it, OwnLibraryIndex::AlbumMovedWhole;
// else by title and artist among the own albums, Player 1001, as
// OwnLibraryIndex::FindAlbum allows), which takes the folder's names, its
// track count set to the number of files found; or a new own album added
// under a new CDJID.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "maintenance/reconcile/own_album_ids.h"
#include "maintenance/reconcile/own_library_index.h"
#include "platform/db/statement.h"

namespace kvo::maintenance {

class BatchedTransaction;
class LibraryForm;
class ReconcileMarks;
class OwnLibraryIndex;

inline constexpr std::string_view kNoCDJID = "00000000";
// The zero date of the library's date columns (30 December 1899, 00:00).
inline constexpr std::string_view kZeroDate = "1899-12-30 00:00:00";

class AlbumRows {
 public:
  AlbumRows(LibraryForm& form, ReconcileMarks& marks, OwnLibraryIndex& index, BatchedTransaction& batch);

  // The album's CDJID: that of `found` (kNoPlace: none was found); kNoCDJID when
  // none was found and the count is 0 (or a failure stopped it before one
  // was taken). Failures are logged ("ProcessOneAlbum") and the next
  // statement runs.
  std::string ProcessOneAlbum(std::string_view artist, std::string_view title, std::int16_t file_count,
                              AlbumAt found);

 private:
  LibraryForm& form_;
  ReconcileMarks& marks_;
  OwnLibraryIndex& index_;
  BatchedTransaction& batch_;
  db::Statement set_count_;
  db::Statement rename_;
  db::Statement insert_;
  std::optional<OwnCDJIDs> own_ids_;  // read when the first album is added
};

}  // namespace kvo::maintenance
