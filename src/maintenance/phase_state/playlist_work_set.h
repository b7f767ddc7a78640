#pragma once

// ORs, the playlist work set the playlist phases of a reconcile run share:
// an in-memory table of rows with eight fields, filled, filtered, sorted,
// walked and updated row by row; rows are never deleted. Single-threaded.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kvo::maintenance {

class Logger;

struct PlaylistWorkRow {
  std::optional<std::int32_t> ID;
  std::optional<std::int32_t> Track;
  std::optional<std::string> Artist;
  std::optional<std::string> CDJID;
  std::optional<std::string> Genre;
  std::optional<std::string> Playlist;
  std::optional<std::int32_t> Processed;
  std::optional<std::int32_t> Random;
};

class PlaylistWorkSet {
 public:
  static const std::vector<std::string>& FieldNames();

  std::vector<PlaylistWorkRow>& Rows() noexcept { return rows_; }
  const std::vector<PlaylistWorkRow>& Rows() const noexcept { return rows_; }
  void Add(PlaylistWorkRow row) { rows_.push_back(std::move(row)); }

  // The rows that pass the filter, in the current order.
  std::vector<PlaylistWorkRow*> Filter(const std::function<bool(const PlaylistWorkRow&)>& keep);
  // Sorts the rows, stable, by `less`.
  void Sort(const std::function<bool(const PlaylistWorkRow&, const PlaylistWorkRow&)>& less);

  // Names of the playlist files that the capture could not read: their
  // entries are not in the work set, so validation leaves those files alone.
  std::set<std::string>& UnreadPlaylists() noexcept { return unread_playlists_; }

 private:
  std::vector<PlaylistWorkRow> rows_;
  std::set<std::string> unread_playlists_;
};

// A new, empty work set in place of any previous one.
void BuildORsRecordset(std::unique_ptr<PlaylistWorkSet>& ORs);

// Diagnostic listing: one host log line per row, source "ORs " + caption,
// message "," + each field's value in field order (null as empty).
void showORs(Logger& log, const PlaylistWorkSet& ORs, const std::string& caption);

}  // namespace kvo::maintenance
