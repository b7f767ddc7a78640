/*
 * Loads the sound files, albums and artists with three queries, then answers each question from
 * hash tables instead of going back to the database. Album records sit in one deque, and two maps,
 * one keyed by the names as written and one by their lower-case form, hold positions in it. The
 * initial load fills the tables through the same Add methods that serve rows added later, so both
 * follow the same key rules.
 */
#include "maintenance/import/import_lookups.h"

#include "common/text.h"
#include "platform/db/database.h"

namespace kvo::maintenance {

ImportLookups ImportLookups::Read(db::Database& db) {
  ImportLookups lookups;
  db::Statement tracks = db.Prepare("SELECT SoundFile FROM Tracks WHERE SoundFile IS NOT NULL");
  while (tracks.Step()) lookups.AddSoundFile(tracks.GetText(0));
  // The order matters: the maps keep the first album of a key, so the lowest ID wins.
  db::Statement albums =
      db.Prepare("SELECT ID, CDJID, ImageFile, Artist, Title, Player IS 1001 FROM Albums ORDER BY ID");
  while (albums.Step()) {
    if (albums.IsNull(3) || albums.IsNull(4)) continue;  // null equals nothing
    lookups.AddAlbum(albums.GetText(3), albums.GetText(4),
                     ImportAlbum{albums.GetInt(0), albums.GetText(1), albums.IsNull(2) ? "" : albums.GetText(2),
                                 albums.GetInt(5) != 0});
  }
  db::Statement artists = db.Prepare("SELECT Artist FROM SpinnerArtist WHERE Artist IS NOT NULL");
  while (artists.Step()) lookups.AddArtist(artists.GetText(0));
  return lookups;
}

std::string ImportLookups::AlbumKey(std::string_view artist, std::string_view title, bool folded) {
  std::string key = folded ? ToLowerAscii(artist) : std::string(artist);
  // The NUL keeps the parts apart: without it, "AB" with "C" and "A" with "BC" would give the same
  // key.
  key += '\0';
  key += folded ? ToLowerAscii(title) : std::string(title);
  return key;
}

bool ImportLookups::HasSoundFile(std::string_view path) const { return sound_files_.contains(std::string(path)); }

void ImportLookups::AddSoundFile(std::string_view path) { sound_files_.emplace(path); }

ImportAlbum* ImportLookups::FindAlbum(std::string_view artist, std::string_view title) {
  if (const auto found = album_by_name_.find(AlbumKey(artist, title, false)); found != album_by_name_.end()) {
    return &albums_[found->second];
  }
  const auto found = album_by_folded_.find(AlbumKey(artist, title, true));
  if (found == album_by_folded_.end() || albums_[found->second].own) return nullptr;
  return &albums_[found->second];
}

void ImportLookups::AddAlbum(std::string_view artist, std::string_view title, ImportAlbum album) {
  // The push comes first because the maps store the new last position. With "Abba"/"Gold" added
  // before "ABBA"/"Gold", the exact map holds both, the folded map only the first.
  albums_.push_back(std::move(album));
  album_by_name_.emplace(AlbumKey(artist, title, false), albums_.size() - 1);
  album_by_folded_.emplace(AlbumKey(artist, title, true), albums_.size() - 1);
}

bool ImportLookups::HasArtist(std::string_view artist) const { return artists_.contains(ToLowerAscii(artist)); }

void ImportLookups::AddArtist(std::string_view artist) { artists_.insert(ToLowerAscii(artist)); }

}  // namespace kvo::maintenance
