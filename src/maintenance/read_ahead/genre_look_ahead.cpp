/*
 * Looks up the genres of album files while the scan reads folders ahead. ReadAhead fills the
 * folder map, then the scan's callback has LookUp complete one folder at a time, and Genres hands
 * out only completed ones. The callback uses the map, so the scan is stopped before the map is
 * cleared or destroyed.
 */
#include "maintenance/read_ahead/genre_look_ahead.h"

#include "common/text.h"
#include "maintenance/read_ahead/music_folder_scan.h"

namespace kvo::maintenance {

std::string FileTitle(const std::string& artist, std::string_view name) {
  // For artist "X", "X - Song.mp3" gives "Song".
  return ReplaceAll(ReplaceAll(name, ".mp3", ""), artist + " - ", "");
}

const std::string* FindGenre(const GenreDictionary& genres, std::string_view artist, std::string_view album,
                             std::string_view title, std::string& key) {
  // The parts are joined without a separator; reusing the buffer saves an allocation per file.
  key.assign(artist).append(album).append(title);
  const auto genre = genres.find(key);
  return genre == genres.end() ? nullptr : &genre->second;
}

GenreLookAhead::~GenreLookAhead() { scan_.StopReadAhead(); }

void GenreLookAhead::ReadAhead(const std::vector<Album>& albums) {
  scan_.StopReadAhead();
  folders_.clear();
  std::vector<std::string> paths;
  paths.reserve(albums.size());
  for (const Album& album : albums) {
    Folder& folder = folders_[album.path];
    folder.artist = album.artist;
    folder.album = album.album;
    paths.push_back(album.path);
  }
  scan_.ReadAhead(paths, [this](const std::string& path, const std::vector<std::string_view>& names) {
    if (const auto found = folders_.find(path); found != folders_.end()) LookUp(found->second, names);
  });
}

void GenreLookAhead::LookUp(Folder& folder, const std::vector<std::string_view>& names) const {
  std::string key;
  folder.files.reserve(names.size());
  for (const std::string_view name : names) {
    std::string title = FileTitle(folder.artist, name);
    const std::string* genre = FindGenre(genres_, folder.artist, folder.album, title, key);
    folder.files.push_back({std::move(title), genre});
  }
  // Set last: the release pairs with the acquire in Genres, so a reader that sees true also sees
  // the complete files.
  folder.ready.store(true, std::memory_order_release);
}

const std::vector<GenreLookAhead::FileGenre>* GenreLookAhead::Genres(const std::string& folder) const {
  const auto found = folders_.find(folder);
  if (found == folders_.end() || !found->second.ready.load(std::memory_order_acquire)) return nullptr;
  return &found->second.files;
}

}  // namespace kvo::maintenance
