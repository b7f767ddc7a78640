#include "maintenance/import/import_lookups.h"

#include "common/text.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

ImportLookups ImportLookups::Read(db::Database& db) {
  ImportLookups lookups;
  db::Statement tracks = db.Prepare("SELECT SoundFile FROM Tracks WHERE SoundFile IS NOT NULL");
  while (tracks.Step()) lookups.AddSoundFile(tracks.GetText(0));
  db::Statement albums = db.Prepare("SELECT ID, CDJID, ImageFile, Artist, Title FROM Albums ORDER BY ID");
  while (albums.Step()) {
    if (albums.IsNull(3) || albums.IsNull(4)) continue;  // null equals nothing
    lookups.AddAlbum(albums.GetText(3), albums.GetText(4),
                     ImportAlbum{albums.GetInt(0), albums.GetText(1), albums.IsNull(2) ? "" : albums.GetText(2)});
  }
  db::Statement artists = db.Prepare("SELECT Artist FROM SpinnerArtist WHERE Artist IS NOT NULL");
  while (artists.Step()) lookups.AddArtist(artists.GetText(0));
  return lookups;
}

std::string ImportLookups::AlbumKey(std::string_view artist, std::string_view title) {
  std::string key = ToLowerAscii(artist);
  key += '\0';
  key += ToLowerAscii(title);
  return key;
}

bool ImportLookups::HasSoundFile(std::string_view path) const { return sound_files_.contains(ToLowerAscii(path)); }

void ImportLookups::AddSoundFile(std::string_view path) { sound_files_.insert(ToLowerAscii(path)); }

ImportAlbum* ImportLookups::FindAlbum(std::string_view artist, std::string_view title) {
  const auto found = albums_.find(AlbumKey(artist, title));
  return found == albums_.end() ? nullptr : &found->second;
}

void ImportLookups::AddAlbum(std::string_view artist, std::string_view title, ImportAlbum album) {
  albums_.emplace(AlbumKey(artist, title), std::move(album));
}

bool ImportLookups::HasArtist(std::string_view artist) const { return artists_.contains(ToLowerAscii(artist)); }

void ImportLookups::AddArtist(std::string_view artist) { artists_.insert(ToLowerAscii(artist)); }

}  // namespace kvo::maintenance
