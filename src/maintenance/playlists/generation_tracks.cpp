#include "maintenance/playlists/generation_tracks.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/text.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/read_ahead/library_rows.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

// The text as the NOCASE collation matches it: ASCII letters in lower case.
void AssignNoCaseKey(std::string& key, std::string_view text) {
  key.assign(text);
  for (char& c : key) c = LowerAscii(c);
}

// NOCASE order: bytes compared unsigned, ASCII letters without case, a prefix first.
int CompareNoCase(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
    const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Track numbers in the database's order: null first, then numbers by value,
// then texts by their bytes. <0, 0 or >0.
int CompareNumbers(const db::Value& a, const db::Value& b) {
  const auto rank = [](const db::Value& v) { return v.IsNull() ? 0 : (v.IsNumber() ? 1 : 2); };
  if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
  if (a.IsNull()) return 0;
  if (a.IsText()) return a.Text().compare(b.Text());
  if (a.IsInt() && b.IsInt()) return a.AsInt() == b.AsInt() ? 0 : (a.AsInt() < b.AsInt() ? -1 : 1);
  // long double holds every 64-bit whole number and every double exactly.
  const auto value = [](const db::Value& v) {
    return v.IsInt() ? static_cast<long double>(v.AsInt()) : static_cast<long double>(v.AsDouble());
  };
  return value(a) == value(b) ? 0 : (value(a) < value(b) ? -1 : 1);
}

// What orders a track among its artist's tracks, besides its CDJID (the row
// order is kept by a stable sort).
struct TrackOrder {
  std::optional<std::int64_t> album_position;
  bool has_cdjid = false;
  db::Value number;
};

// An artist's tracks in table order, with what orders each.
struct ArtistRows {
  std::vector<GenerationTrack> tracks;
  std::vector<TrackOrder> order;

  bool PlaysBefore(std::size_t i, std::size_t j) const {
    const TrackOrder& a = order[i];
    const TrackOrder& b = order[j];
    if (a.album_position.has_value() != b.album_position.has_value()) return a.album_position.has_value();
    if (a.album_position != b.album_position) return *a.album_position < *b.album_position;
    if (a.has_cdjid != b.has_cdjid) return !a.has_cdjid;
    // Tracks of one album mostly view the same kept text.
    const std::string_view x = tracks[i].cdjid;
    const std::string_view y = tracks[j].cdjid;
    const bool same_text = x.data() == y.data() && x.size() == y.size();
    if (const int c = same_text ? 0 : CompareNoCase(x, y); c != 0) return c < 0;
    return CompareNumbers(a.number, b.number) < 0;
  }

  // The tracks in playing order.
  std::vector<GenerationTrack> Sorted() && {
    std::vector<std::size_t> positions(tracks.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    const auto before = [this](std::size_t i, std::size_t j) { return PlaysBefore(i, j); };
    if (std::is_sorted(positions.begin(), positions.end(), before)) return std::move(tracks);
    std::stable_sort(positions.begin(), positions.end(), before);
    std::vector<GenerationTrack> sorted;
    sorted.reserve(tracks.size());
    for (const std::size_t i : positions) sorted.push_back(tracks[i]);
    return sorted;
  }
};

// The position of each CDJID's first Albums row, by NOCASE key.
std::unordered_map<std::string, std::int64_t> ReadAlbumPositions(LibraryRows& library, db::Database& db) {
  std::unordered_map<std::string, std::int64_t> positions;
  std::string key;
  for (const AlbumRow& album : library.Albums(db)) {
    if (!album.cdjid) continue;
    AssignNoCaseKey(key, *album.cdjid);
    positions.try_emplace(key, album.id);
  }
  return positions;
}

}  // namespace

TracksByArtist ReadGenerationTracks(LibraryRows& library, db::Database& db) {
  const std::unordered_map<std::string, std::int64_t> positions = ReadAlbumPositions(library, db);
  TracksByArtist tracks;
  KeptTexts& texts = tracks.texts;
  std::map<std::string, ArtistRows> by_artist;
  // Rows of one album and of one artist mostly follow each other: the album's
  // position and the artist's rows are looked up, and the text kept, when the text changes.
  std::string key;
  std::optional<std::string_view> previous_cdjid;
  std::string_view position_cdjid;  // whose album position `position` holds
  std::optional<std::int64_t> position;
  std::optional<std::string_view> previous_artist;
  ArtistRows* artist_rows = nullptr;
  for (const TrackRow& row : library.Tracks(db)) {
    if (!row.artist) continue;
    const std::string_view cdjid = row.cdjid ? std::string_view(*row.cdjid) : std::string_view();
    const std::string_view artist = *row.artist;
    TrackOrder order{std::nullopt, row.cdjid.has_value(), row.stored_track};
    if (!previous_cdjid || cdjid != *previous_cdjid) previous_cdjid = texts.Keep(cdjid);
    if (order.has_cdjid) {
      if (cdjid != position_cdjid || position_cdjid.empty()) {
        position_cdjid = *previous_cdjid;
        AssignNoCaseKey(key, cdjid);
        const auto found = positions.find(key);
        position = found != positions.end() ? std::optional(found->second) : std::nullopt;
      }
      order.album_position = position;
    }
    if (!previous_artist || artist != *previous_artist) {
      previous_artist = texts.Keep(artist);
      key.clear();
      AppendFolded(key, artist);
      artist_rows = &by_artist[key];
    }
    GenerationTrack track{*previous_cdjid, *previous_artist, std::nullopt, std::nullopt};
    if (!order.number.IsNull()) track.track = row.track.value;
    if (row.title) track.title = texts.Keep(*row.title);
    artist_rows->tracks.push_back(track);
    artist_rows->order.push_back(std::move(order));
  }
  for (auto& [artist, artist_tracks] : by_artist) tracks.artists.emplace(artist, std::move(artist_tracks).Sorted());
  return tracks;
}

}  // namespace kvo::maintenance
