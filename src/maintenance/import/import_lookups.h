#pragma once

// What the AddFiles mode looks up in the library database for every file,
// read once when the import starts and kept up to date as it adds rows: the
// sound files of the Tracks rows, the albums by artist and title (any
// player; the first by ID), and the artists of the download table's artist
// table. Artists match as the database compares them (ASCII letters without
// case). A sound file matches only itself: two library files whose names
// differ only in letter case are two files. An album matches its artist and
// title as they are written first; without such an album, one that differs
// only in letter case is taken unless it is an own album (Player 1001),
// whose folder differs from this one's. Only rows the import itself adds are
// followed, so the lookups hold while no other program adds rows during the
// import. Single-threaded.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

struct ImportAlbum {
  std::int64_t id = 0;
  std::string cdjid;
  std::string image_file;  // "" when null
  bool own = false;        // Player 1001
};

class ImportLookups {
 public:
  // Reads the three tables. Throws DbError.
  static ImportLookups Read(db::Database& db);

  bool HasSoundFile(std::string_view path) const;
  void AddSoundFile(std::string_view path);

  // The first album of that artist and title, or null.
  ImportAlbum* FindAlbum(std::string_view artist, std::string_view title);
  // Keeps the first album of a key.
  void AddAlbum(std::string_view artist, std::string_view title, ImportAlbum album);

  bool HasArtist(std::string_view artist) const;
  void AddArtist(std::string_view artist);

 private:
  static std::string AlbumKey(std::string_view artist, std::string_view title, bool folded);

  std::unordered_set<std::string> sound_files_;                   // as written
  std::deque<ImportAlbum> albums_;                                // stays where it is as albums are added
  std::unordered_map<std::string, std::size_t> album_by_name_;    // the first album of each artist and title
  std::unordered_map<std::string, std::size_t> album_by_folded_;  // and of each, letter case ignored
  std::unordered_set<std::string> artists_;                       // folded
};

}  // namespace kvo::maintenance
