#pragma once

// What the AddFiles mode looks up in the library database for every file,
// read once when the import starts and kept up to date as it adds rows: the
// sound files of the Tracks rows, the albums by artist and title (any
// player; the first by ID), and the artists of the download table's artist
// table. Texts match as the database compares them (ASCII letters without
// case). Only rows the import itself adds are followed, so the lookups hold
// while no other program adds rows during the import. Single-threaded.

#include <cstdint>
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
  static std::string AlbumKey(std::string_view artist, std::string_view title);

  std::unordered_set<std::string> sound_files_;  // folded
  std::unordered_map<std::string, ImportAlbum> albums_;
  std::unordered_set<std::string> artists_;  // folded
};

}  // namespace kvo::maintenance
