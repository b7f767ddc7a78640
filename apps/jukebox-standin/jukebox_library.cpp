/*
 * Looks up albums and tracks in a database opened read-only and returns them as plain values.
 * AlbumTracks and Search share one column list and ReadTrack, so their results have the same
 * shape, while Album fetches just title and artist. A default-constructed library has no database,
 * and its lookups then return nothing.
 */
#include "jukebox_library.h"

#include "platform/db/db.h"

namespace kvo::jukebox_standin {
namespace {

// The aliases tell the two Title and Artist columns apart and are the names ReadTrack asks for.
// The closing blank lets a WHERE clause be appended, and the inner join leaves out tracks without
// an album row.
constexpr const char* kTrackColumns =
    "SELECT Tracks.CDJID, Tracks.Track, Albums.Title AS AlbumTitle, Albums.Artist AS AlbumArtist, "
    "Tracks.Artist AS TrackArtist, Tracks.Title AS TrackTitle, Tracks.Minutes, Tracks.Seconds, Tracks.SoundFile "
    "FROM Tracks INNER JOIN Albums ON Tracks.CDJID = Albums.CDJID ";

TrackInfo ReadTrack(const db::Statement& row) {
  TrackInfo info;
  info.cdjid = row.GetText("CDJID");
  info.track = static_cast<int>(row.GetInt("Track"));
  info.album = row.GetText("AlbumTitle");
  info.artist = row.GetText("TrackArtist");
  // A track without an artist of its own takes the album's.
  if (info.artist.empty()) info.artist = row.GetText("AlbumArtist");
  info.title = row.GetText("TrackTitle");
  const auto minutes = row.GetInt("Minutes");
  const auto seconds = row.GetInt("Seconds");
  // 3 minutes and 25 seconds give 205. A negative value in either column gives 0, a length at
  // which Jukebox::Tick never ends the track.
  info.seconds = minutes >= 0 && seconds >= 0 ? static_cast<int>(minutes * 60 + seconds) : 0;
  info.path = row.GetText("SoundFile");
  return info;
}

}  // namespace

// Pads the seconds to two digits and does not roll minutes over into hours: 65 gives "1:05" and
// 3725 gives "62:05".
std::string MinutesSeconds(int seconds) {
  const int s = seconds % 60;
  return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

JukeboxLibrary::JukeboxLibrary() = default;
JukeboxLibrary::JukeboxLibrary(const std::filesystem::path& database)
    : db_(std::make_unique<db::Database>(db::Database::Open(database, db::OpenMode::kReadOnly))) {}
JukeboxLibrary::~JukeboxLibrary() = default;
JukeboxLibrary::JukeboxLibrary(JukeboxLibrary&&) noexcept = default;
JukeboxLibrary& JukeboxLibrary::operator=(JukeboxLibrary&&) noexcept = default;

std::vector<TrackInfo> JukeboxLibrary::AlbumTracks(const std::string& cdjid) const {
  std::vector<TrackInfo> tracks;
  if (!db_) return tracks;
  // The order matters, because Jukebox uses positions in this result as sub_track_.
  db::Statement query =
      db_->Prepare(std::string(kTrackColumns) + "WHERE Tracks.CDJID = ? AND Tracks.Track > 0 ORDER BY Tracks.Track");
  query.BindAll(cdjid);
  while (query.Step()) tracks.push_back(ReadTrack(query));
  return tracks;
}

std::optional<std::pair<std::string, std::string>> JukeboxLibrary::Album(const std::string& cdjid) const {
  if (!db_) return std::nullopt;
  db::Statement query = db_->Prepare("SELECT Title, Artist FROM Albums WHERE CDJID = ?");
  query.BindAll(cdjid);
  // No row means an unknown album, which Jukebox::Insert uses to refuse an entry.
  if (!query.Step()) return std::nullopt;
  return std::make_pair(query.GetText("Title"), query.GetText("Artist"));
}

std::vector<TrackInfo> JukeboxLibrary::Search(const std::string& mode, const std::string& query_text) const {
  std::vector<TrackInfo> found;
  if (!db_ || query_text.empty()) return found;
  // A column name cannot be bound as a parameter, so it is picked from fixed names; a mode other
  // than "artist" or "album" searches track titles.
  const char* column = mode == "artist" ? "Albums.Artist" : mode == "album" ? "Albums.Title"
                                                                            : "Tracks.Title";
  // Lowering both sides ignores case, and instr matches anywhere in the text, so "love" also finds
  // "Glove".
  db::Statement query = db_->Prepare(std::string(kTrackColumns) + "WHERE instr(lower(" + column +
                                     "), lower(?)) > 0 AND Tracks.Track > 0 ORDER BY Tracks.ID");
  query.BindAll(query_text);
  while (query.Step()) found.push_back(ReadTrack(query));
  return found;
}

}  // namespace kvo::jukebox_standin
