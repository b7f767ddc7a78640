/*
 * Builds in-memory indexes over the download, album and track rows, and answers from them the tag
 * text a track should carry. Of fills the indexes and then sorts them; Get hashes the names asked
 * for, takes the matching stretch of an index through Rows, and compares the names themselves
 * again, since equal hashes don't prove equal names. Index entries hold positions, and the joined
 * pairs hold pointers into the row vectors, which stay valid because the object shares ownership
 * of those vectors.
 */
#include "maintenance/tags/expected_tags.h"

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "maintenance/download/download_genres.h"
#include "maintenance/names/cdjid_key.h"
#include "maintenance/read_ahead/library_rows.h"

namespace kvo::maintenance {
namespace {

std::string LengthComment(std::int64_t seconds) { return "Length='" + std::to_string(seconds) + "'"; }

// FNV-1a of names, their ASCII letters lower-cased, each ended by a zero byte.
class NamesHash {
 public:
  NamesHash& Add(std::string_view name) {
    for (const char c : name) Mix(static_cast<unsigned char>(LowerAscii(c)));
    // The closing zero keeps the borders between names: "AB", "C" and "A", "BC" feed different
    // bytes to the hash.
    Mix(0);
    return *this;
  }
  std::uint64_t Value() const { return hash_; }

 private:
  void Mix(unsigned char byte) {
    hash_ ^= byte;
    hash_ *= 1099511628211ULL;
  }
  std::uint64_t hash_ = 14695981039346656037ULL;
};

std::uint64_t HashOf(std::string_view artist) { return NamesHash().Add(artist).Value(); }
std::uint64_t HashOf(std::string_view artist, std::string_view album, std::string_view title) {
  return NamesHash().Add(artist).Add(album).Add(title).Value();
}

// A null column matches no name, not even an empty one.
bool Same(const std::optional<std::string>& column, std::string_view name) {
  return column && EqualsNoCase(*column, name);
}

// The genre code most frequent among the download file names, in their
// order: among codes of equal count the one that reached it first; when no
// code occurs twice, the first one. A name without a code counts under the
// code of the name before it. At most kMaxCodes different codes are tallied.
std::string MostFrequentGenre(const std::vector<const std::optional<std::string>*>& filenames) {
  constexpr std::size_t kMaxCodes = 11;
  std::vector<std::pair<std::string, int>> tally;
  std::size_t best = 0;
  int best_count = 0;
  std::string code;
  // Until a first code is found, names count under the empty text, which is tallied like a code.
  for (const std::optional<std::string>* filename : filenames) {
    if (*filename) {
      if (auto found = GenreCode(**filename)) code = *found;
    }
    std::size_t i = 0;
    while (i < tally.size() && tally[i].first != code) ++i;
    if (i < tally.size()) {
      // A new code enters with count 1 without touching best_count, so `best` stays on the first
      // code until some code repeats. For the codes A, B, B, A, B reaches 2 first and wins; A
      // reaching 2 later is not greater.
      if (++tally[i].second > best_count) {
        best = i;
        best_count = tally[i].second;
      }
    } else if (tally.size() < kMaxCodes) {
      tally.emplace_back(code, 1);
    }
  }
  return tally.empty() ? std::string() : tally[best].first;
}

}  // namespace

std::span<const ExpectedTags::Entry> ExpectedTags::Rows(const std::vector<Entry>& index, std::uint64_t hash) {
  const auto first = std::lower_bound(index.begin(), index.end(), hash,
                                      [](const Entry& entry, std::uint64_t value) { return entry.hash < value; });
  const auto end = std::upper_bound(first, index.end(), hash,
                                    [](std::uint64_t value, const Entry& entry) { return value < entry.hash; });
  // An empty span when no entry has the hash.
  return {first, end};
}

ExpectedTags ExpectedTags::Of(LibraryRows& rows, db::Database& db) {
  ExpectedTags tags;
  tags.downloads_ = rows.SharedDownloads(db);
  tags.albums_ = rows.SharedAlbums(db);
  tags.tracks_ = rows.SharedTracks(db);

  const std::vector<DownloadRow>& downloads = *tags.downloads_;
  for (std::uint32_t n = 0; n < downloads.size(); ++n) {
    const DownloadRow& row = downloads[n];
    if (!row.artist) continue;  // a null artist is no one's
    tags.downloads_by_artist_.push_back({HashOf(*row.artist), n});
    // A row with a null album or song is indexed by artist alone: it can serve the artist's genre,
    // but is never taken as a track's own row.
    if (row.album && row.song) tags.downloads_by_track_.push_back({HashOf(*row.artist, *row.album, *row.song), n});
  }
  // Rows searches by halving, so the indexes must be sorted before the first Get. Entries compare
  // by hash, then row, which keeps rows of equal hash in reading order although std::sort is not
  // stable.
  std::sort(tags.downloads_by_artist_.begin(), tags.downloads_by_artist_.end());
  std::sort(tags.downloads_by_track_.begin(), tags.downloads_by_track_.end());

  // "Albums INNER JOIN Tracks ON CDJID", in album and track ID order.
  const std::vector<TrackRow>& tracks = *tags.tracks_;
  CdjidLookup<std::vector<const TrackRow*>> tracks_of;
  for (const TrackRow& track : tracks) {
    if (track.cdjid && track.title) tracks_of.Add(*track.cdjid, track.cdjid_blob).push_back(&track);
  }
  for (const AlbumRow& album : *tags.albums_) {
    if (!album.cdjid || !album.artist || !album.title) continue;
    const std::vector<const TrackRow*>* of_album = tracks_of.Find(*album.cdjid, album.cdjid_blob);
    if (of_album == nullptr) continue;
    for (const TrackRow* track : *of_album) {
      // The size taken before the push_back below is the position the pair is about to get, so
      // these two statements must keep their order.
      tags.album_tracks_by_names_.push_back({HashOf(*album.artist, *album.title, *track->title),
                                             static_cast<std::uint32_t>(tags.album_tracks_.size())});
      tags.album_tracks_.push_back({&album, track});
    }
  }
  std::sort(tags.album_tracks_by_names_.begin(), tags.album_tracks_by_names_.end());
  return tags;
}

std::string ExpectedTags::Get(std::string_view artist, std::string_view album, std::string_view title) const {
  const std::vector<DownloadRow>& downloads = *downloads_;
  std::string comment;
  std::vector<const std::optional<std::string>*> filenames;
  for (const Entry& entry : Rows(downloads_by_track_, HashOf(artist, album, title))) {
    const DownloadRow& row = downloads[entry.row];
    if (!Same(row.artist, artist) || !Same(row.album, album) || !Same(row.song, title)) continue;
    // `filenames` is empty only at the first matching row, so a later row's length is never used,
    // even when the first has none.
    if (filenames.empty() && row.length.value > 0) comment = LengthComment(row.length.value);
    filenames.push_back(&row.filename);
  }
  // No download row of the track itself: the genre is then judged from all the artist's downloads.
  if (filenames.empty()) {
    for (const Entry& entry : Rows(downloads_by_artist_, HashOf(artist))) {
      if (Same(downloads[entry.row].artist, artist)) filenames.push_back(&downloads[entry.row].filename);
    }
  }
  const std::string genre = MostFrequentGenre(filenames);

  // The names written exactly so first: artist and album, then title.
  const TrackRow* best = nullptr;
  int best_rank = -1;
  for (const Entry& entry : Rows(album_tracks_by_names_, HashOf(artist, album, title))) {
    const AlbumTrack& found = album_tracks_[entry.row];
    if (!Same(found.album->artist, artist) || !Same(found.album->title, album) || !Same(found.track->title, title)) {
      continue;
    }
    // 3 when all is written exactly so, 2 when only artist and album are, 1 when only the title
    // is, 0 when both differ in case. Starting from -1 lets a 0 be taken, and the strict
    // comparison keeps the earliest of equals.
    const int rank = (*found.album->artist == artist && *found.album->title == album ? 2 : 0) +
                     (*found.track->title == title ? 1 : 0);
    if (rank > best_rank) {
      best = found.track;
      best_rank = rank;
    }
  }
  std::string number;
  if (best != nullptr) {
    number = best->stored_track.AsText();
    // With both parts above zero the track's length replaces the download's: 3 minutes 35 seconds
    // give 3 * 60 + 35 = 215.
    if (best->minutes.value > 0 && best->seconds.value > 0) {
      comment = LengthComment(best->minutes.value * 60 + best->seconds.value);
    }
  }
  // Nine parts; the empty ones hold their places, so that number and genre stay eighth and ninth.
  return Join({"TAG", std::string(title), std::string(artist), std::string(album), "", comment, "", number, genre},
              "|");
}

}  // namespace kvo::maintenance
