#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/record_set.h"

namespace kvo::db {
class Database;
}

namespace kvo::library {

// The queries of table Playlists that the programs share. Values are always
// bound parameters; each throws DbError on a failing query. Rows come in
// table order (by ID) unless said otherwise.

// An empty record set with the fields of BufferPlaylistSelection.
db::RecordSet EmptyPlaylistSelection();
// Filename and Type of the playlists marked Browser, as a record set with the
// text fields "Filename" and "type", in database order, positioned first. A
// Type stored with a leading dot (".pla") is given without it ("pla").
db::RecordSet BufferPlaylistSelection(db::Database& db);

// One row marked for a host device: its stored device code (empty when it
// has none yet) and its file name.
struct PlaylistDeviceRow {
  std::string DeviceCode;
  std::string Filename;
};
// The rows marked Device.
std::vector<PlaylistDeviceRow> ReadPlaylistDeviceRows(db::Database& db);

// A row's name, type and its two choices, as the setup window lists them.
struct PlaylistChoiceRow {
  std::string filename;
  std::string type;  // as stored
  bool browser = false;
  bool device = false;
};
// The rows that have a Type.
std::vector<PlaylistChoiceRow> ReadPlaylistChoices(db::Database& db);

// A row as the setup window rewrites the table: `automatic` for a playlist
// the maintenance program generates (AutoGenre or AutoArtist set).
struct PlaylistRow {
  std::int64_t id = 0;
  std::string filename;
  std::string type;  // as stored; empty when null
  bool automatic = false;
};
// Every row.
std::vector<PlaylistRow> ReadPlaylistRows(db::Database& db);

// Deletes the row with that ID.
void DeletePlaylistRow(db::Database& db, std::int64_t id);
// Sets a row's folder and its two choices.
void UpdatePlaylistChoice(db::Database& db, std::int64_t id, std::string_view folder, bool device, bool browser);
// Adds a row of the setup window (not generated).
void InsertPlaylistRow(db::Database& db, std::string_view folder, std::string_view device_code,
                       std::string_view filename, std::string_view type, bool browser, bool device);

}  // namespace kvo::library
