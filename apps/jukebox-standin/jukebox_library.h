#pragma once

// The stand-in jukebox's view of the library database: albums and their
// tracks, looked up by CDJID, and a search over the tracks.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvo::db {
class Database;
}

namespace kvo::jukebox_standin {

struct TrackInfo {
  std::string cdjid;
  int track = 0;  // the track's number within its album, from 1
  std::string album;
  std::string artist;
  std::string title;
  int seconds = 0;  // length; 0 when unknown
  std::string path;
};

// "m:ss".
std::string MinutesSeconds(int seconds);

class JukeboxLibrary {
 public:
  // No database: every lookup finds nothing.
  JukeboxLibrary();
  // Opens the database read-only. Throws when it cannot be opened.
  explicit JukeboxLibrary(const std::filesystem::path& database);
  ~JukeboxLibrary();
  JukeboxLibrary(JukeboxLibrary&&) noexcept;
  JukeboxLibrary& operator=(JukeboxLibrary&&) noexcept;

  // The album's tracks in track order.
  std::vector<TrackInfo> AlbumTracks(const std::string& cdjid) const;
  // Title and artist of an album; nullopt when there is no such album.
  std::optional<std::pair<std::string, std::string>> Album(const std::string& cdjid) const;
  // The tracks whose title ("track"), artist ("artist") or album title
  // ("album") contains the query (without regard to case), in library order.
  std::vector<TrackInfo> Search(const std::string& mode, const std::string& query) const;

 private:
  std::unique_ptr<db::Database> db_;
};

}  // namespace kvo::jukebox_standin
