/*
 * Reads and changes table Playlists for the programs that share it. The functions that touch the
 * database run their work inside db::Doing with one of two task texts, so a failure tells whether
 * reading or writing went wrong. The readers copy their rows out before returning, so a caller
 * holds no open statement. The ID that ReadPlaylistRows gives is the key by which the update and
 * the delete find their row.
 */
#include "library/playlist_queries.h"

#include "platform/db/database.h"
#include "platform/db/db_error.h"

namespace kvo::library {
namespace {

// What these queries do, as a failure tells it.
constexpr std::string_view kRead = "read table Playlists";
constexpr std::string_view kWrite = "write table Playlists";

}  // namespace

db::RecordSet EmptyPlaylistSelection() {
  // The order of these two fields is the order in which BufferPlaylistSelection appends its
  // values.
  return db::RecordSet({{"Filename", db::FieldType::kText, 255}, {"type", db::FieldType::kText, 255}});
}

// A null Type fails the LIKE test and stays null. substr counts from 1 in SQL, so starting at 2
// turns ".pla" into "pla".
db::RecordSet BufferPlaylistSelection(db::Database& db) {
  return db::Doing(kRead, [&] {
    db::RecordSet playlists = EmptyPlaylistSelection();
    // The setup window stores Type without its dot ("pla"), the maintenance
    // program's generated playlists with it (".pla"): readers see it without.
    db::Statement query = db.Prepare(
        "SELECT Filename, CASE WHEN Type LIKE '.%' THEN substr(Type, 2) ELSE Type END "
        "FROM Playlists WHERE Browser <> 0");
    while (query.Step()) playlists.Append({query.GetValue(0), query.GetValue(1)});
    // Appending may leave the set at another row, and readers are promised the first one.
    playlists.MoveFirst();
    return playlists;
  });
}

std::vector<PlaylistDeviceRow> ReadPlaylistDeviceRows(db::Database& db) {
  return db::Doing(kRead, [&] {
    db::Statement query = db.Prepare("SELECT DeviceCode, Filename FROM Playlists WHERE Device <> 0 ORDER BY ID");
    std::vector<PlaylistDeviceRow> rows;
    while (query.Step()) rows.push_back({query.GetText("DeviceCode"), query.GetText("Filename")});
    return rows;
  });
}

std::vector<PlaylistChoiceRow> ReadPlaylistChoices(db::Database& db) {
  return db::Doing(kRead, [&] {
    // The condition drops a null Type only; a row whose Type is empty text is still listed.
    db::Statement query =
        db.Prepare("SELECT Filename, Type, Browser, Device FROM Playlists WHERE Type IS NOT NULL ORDER BY ID");
    std::vector<PlaylistChoiceRow> rows;
    while (query.Step()) {
      // Compared with 0 rather than 1, so a flag stored as -1 counts as set too.
      rows.push_back({query.GetText("Filename"), query.GetText("Type"), query.GetInt("Browser") != 0,
                      query.GetInt("Device") != 0});
    }
    return rows;
  });
}

std::vector<PlaylistRow> ReadPlaylistRows(db::Database& db) {
  return db::Doing(kRead, [&] {
    db::Statement query = db.Prepare("SELECT ID, Filename, Type, AutoGenre, AutoArtist FROM Playlists ORDER BY ID");
    std::vector<PlaylistRow> rows;
    while (query.Step()) {
      // One of the two flags is enough to make a playlist automatic.
      rows.push_back({query.GetInt("ID"), query.GetText("Filename"), query.GetText("Type"),
                      query.GetInt("AutoGenre") != 0 || query.GetInt("AutoArtist") != 0});
    }
    return rows;
  });
}

// An ID that no row has deletes nothing and is not an error.
void DeletePlaylistRow(db::Database& db, std::int64_t id) {
  db::Doing(kWrite, [&] { db.ExecuteCommand("DELETE FROM Playlists WHERE ID = ?", id); });
}

// Filename, Type, DeviceCode and the two Auto flags keep their values. Mind the order of the
// choices: device comes before browser here but after it in InsertPlaylistRow, and the compiler
// does not notice two swapped bools.
void UpdatePlaylistChoice(db::Database& db, std::int64_t id, std::string_view folder, bool device, bool browser) {
  db::Doing(kWrite, [&] {
    db.ExecuteCommand("UPDATE Playlists SET FilePath = ?, Device = ?, Browser = ? WHERE ID = ?", folder,
                      device ? 1 : 0, browser ? 1 : 0, id);
  });
}

void InsertPlaylistRow(db::Database& db, std::string_view folder, std::string_view device_code,
                       std::string_view filename, std::string_view type, bool browser, bool device) {
  db::Doing(kWrite, [&] {
    // ID is left to the database. The two literal zeros make ReadPlaylistRows give the row back as
    // not automatic.
    db.ExecuteCommand(
        "INSERT INTO Playlists (FilePath, DeviceCode, Filename, Type, Browser, Device, AutoGenre, AutoArtist) "
        "VALUES (?, ?, ?, ?, ?, ?, 0, 0)",
        folder, device_code, filename, type, browser ? 1 : 0, device ? 1 : 0);
  });
}

}  // namespace kvo::library
