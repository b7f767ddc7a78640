/*
 * Fills the artist playlists in one of two ways chosen by the settings. ByAlbum reads the album
 * table, sorts it by artist and adds one entry per album; ByTrack leaves sorting and grouping to
 * WriteTrackGroups and supplies only the callbacks. Both start a group through Qualifies and then
 * BeginGroup, in that order, and both only gather text in the GeneratedPlaylists they are given.
 */
#include "maintenance/playlists/artist_playlists.h"

#include <algorithm>

#include "maintenance/names/folded_key.h"
#include "maintenance/playlists/generated_playlists.h"
#include "maintenance/run/library_form.h"
#include "platform/db/database.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {
namespace {

struct AlbumRow {
  std::string cdjid;
  std::string artist;
};

// An artist has a playlist when the library holds at least one of its tracks
// and at least ArtistThreshold of them.
bool Qualifies(LibraryForm& form, const TracksByArtist& tracks, std::string_view artist) {
  // The lookup key is folded, so tracks filed under spellings that differ only in letter case
  // count together.
  const auto found = tracks.artists.find(FoldedKey({artist}));
  const std::size_t count = found == tracks.artists.end() ? 0 : found->second.size();
  return count >= 1 && static_cast<long long>(count) >= form.Settings().mArtistThreshold;
}

std::vector<AlbumRow> ReadAlbums(db::Database& db) {
  std::vector<AlbumRow> albums;
  db::Statement rows = db.Prepare("SELECT CDJID, Artist FROM Albums ORDER BY ID");
  while (rows.Step()) {
    if (rows.IsNull(0) || rows.IsNull(1) || rows.GetText(0).empty()) continue;
    albums.push_back({rows.GetText(0), rows.GetText(1)});
  }
  // The sort brings equal artist texts next to each other, which the grouping in ByAlbum relies
  // on; being stable, it keeps an artist's albums in table order.
  std::stable_sort(albums.begin(), albums.end(),
                   [](const AlbumRow& a, const AlbumRow& b) { return GroupNameBefore(a.artist, b.artist); });
  return albums;
}

void ByAlbum(LibraryForm& form, const TracksByArtist& tracks, GeneratedPlaylists& playlists, ErrorTrap& trap) {
  std::vector<AlbumRow> albums;
  trap.Line(70, [&] { albums = ReadAlbums(form.Connection()); });
  // Points into albums, which must not change while the loop runs.
  const std::string* group = nullptr;
  bool taken = false;
  for (const AlbumRow& album : albums) {
    if (group == nullptr || *group != album.artist) {
      group = &album.artist;
      // For an artist that does not qualify BeginGroup is not called, and playlists still stands
      // at the previous artist's group. taken is what keeps this artist's albums out of it.
      taken = Qualifies(form, tracks, album.artist) && playlists.BeginGroup(album.artist, PlaylistKind::kArtist);
    }
    // The number -1 makes the entry stand for all tracks of the album, as PlaToM3u reads it.
    if (taken) playlists.AddWhole(album.cdjid + " -1");
  }
}

void ByTrack(LibraryForm& form, const TracksByArtist& tracks, std::vector<GenerationEntry>& entries,
             GeneratedPlaylists& playlists) {
  std::string shown;
  WriteTrackGroups(
      entries, &GenerationEntry::artist, playlists,
      [&](std::string_view artist) {
        return Qualifies(form, tracks, artist) && playlists.BeginGroup(artist, PlaylistKind::kArtist);
      },
      [&](std::string_view previous) {
        // The item line shows the artist of the previous entry; the display is drawn only when that changes.
        if (previous == shown) return form.Log().LetPendingEventsRun();
        shown.assign(previous);
        form.Log().SetItem("3. Create Artist Playlist - " + shown);
      });
}

}  // namespace

void WriteArtistPlaylists(LibraryForm& form, const TracksByArtist& tracks, std::vector<GenerationEntry>& entries,
                          GeneratedPlaylists& playlists, ErrorTrap& trap) {
  if (form.Settings().mPlaylistByAlbum) {
    ByAlbum(form, tracks, playlists, trap);
  } else {
    // All artists share this one step, so an error ends the remaining ones; entries added before
    // it stay in playlists.
    trap.Line(80, [&] { ByTrack(form, tracks, entries, playlists); });
  }
}

}  // namespace kvo::maintenance
