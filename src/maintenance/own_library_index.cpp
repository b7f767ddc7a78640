#include "maintenance/own_library_index.h"

#include "maintenance/folded_key.h"
#include "platform/db/database.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {
namespace {

// The folded text after the last "/" (the whole text when there is none).
std::string FileNameKey(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return db::FoldCase(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

OwnLibraryIndex OwnLibraryIndex::Load(db::Database& db) {
  OwnLibraryIndex index;
  db::Statement albums = db.Prepare("SELECT ID, CDJID, Title, Artist, Tracks FROM Albums WHERE Player = 1001 ORDER BY ID");
  while (albums.Step()) {
    index.AddAlbum(albums.GetText(2), albums.GetText(3),
                   OwnAlbum{albums.GetInt(0), albums.GetText(1), albums.GetInt(4)});
  }
  db::Statement tracks = db.Prepare(
      "SELECT ID, CDJID, Title, Artist, SoundFile, Track FROM Tracks WHERE SoundFile IS NOT NULL AND CDJID IN "
      "(SELECT CDJID FROM Albums WHERE Player = 1001) ORDER BY ID");
  while (tracks.Step()) {
    index.AddTrack(OwnTrack{tracks.GetInt(0), tracks.GetText(1), tracks.GetText(2), tracks.GetText(3),
                            tracks.GetText(4), tracks.GetInt(5)});
  }
  return index;
}

std::string OwnLibraryIndex::AlbumKey(std::string_view title, std::string_view artist) {
  return FoldedKey({title, artist});
}

OwnAlbum* OwnLibraryIndex::FindAlbum(std::string_view title, std::string_view artist) {
  const auto found = album_by_key_.find(AlbumKey(title, artist));
  return found == album_by_key_.end() ? nullptr : &albums_[found->second];
}

void OwnLibraryIndex::AddAlbum(std::string_view title, std::string_view artist, OwnAlbum album) {
  own_cdjids_.insert(db::FoldCase(album.cdjid));
  album_by_key_.emplace(AlbumKey(title, artist), albums_.size());
  albums_.push_back(std::move(album));
}

bool OwnLibraryIndex::IsOwnCDJID(std::string_view cdjid) const { return own_cdjids_.contains(db::FoldCase(cdjid)); }

OwnTrack* OwnLibraryIndex::FindTrackBySoundFile(std::string_view path) {
  const auto found = tracks_by_file_name_.find(FileNameKey(path));
  if (found == tracks_by_file_name_.end()) return nullptr;
  const std::string folded_path = db::FoldCase(path);
  for (const std::size_t i : found->second) {
    OwnTrack& track = tracks_[i];
    if (!IsOwnCDJID(track.cdjid)) continue;
    const std::string sound_file = db::FoldCase(track.sound_file);
    if (sound_file.ends_with(folded_path)) return &track;
  }
  return nullptr;
}

void OwnLibraryIndex::AddTrack(OwnTrack track) {
  tracks_by_file_name_[FileNameKey(track.sound_file)].push_back(tracks_.size());
  track_by_id_.emplace(track.id, tracks_.size());
  tracks_.push_back(std::move(track));
}

void OwnLibraryIndex::SetTrackNumber(std::int64_t id, std::int64_t track) {
  const auto found = track_by_id_.find(id);
  if (found != track_by_id_.end()) tracks_[found->second].track = track;
}

}  // namespace kvo::maintenance
