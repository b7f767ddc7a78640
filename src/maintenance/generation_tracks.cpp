#include "maintenance/generation_tracks.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/text.h"
#include "maintenance/folded_key.h"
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

// A track with what orders it among its artist's tracks (the row order is kept by a stable sort).
struct OrderedTrack {
  GenerationTrack track;
  std::optional<std::int64_t> album_position;
  bool has_cdjid = false;
  db::Value number;
};

bool PlaysBefore(const OrderedTrack& a, const OrderedTrack& b) {
  if (a.album_position.has_value() != b.album_position.has_value()) return a.album_position.has_value();
  if (a.album_position != b.album_position) return *a.album_position < *b.album_position;
  if (a.has_cdjid != b.has_cdjid) return !a.has_cdjid;
  if (const int order = CompareNoCase(a.track.cdjid, b.track.cdjid); order != 0) return order < 0;
  return CompareNumbers(a.number, b.number) < 0;
}

// The position of each CDJID's first Albums row, by NOCASE key.
std::unordered_map<std::string, std::int64_t> ReadAlbumPositions(db::Database& db) {
  std::unordered_map<std::string, std::int64_t> positions;
  db::Statement rows = db.Prepare("SELECT ID, CDJID FROM Albums ORDER BY ID");
  std::string key;
  while (rows.Step()) {
    if (rows.IsNull(1)) continue;
    AssignNoCaseKey(key, rows.GetText(1));
    positions.try_emplace(key, rows.GetInt(0));
  }
  return positions;
}

}  // namespace

TracksByArtist ReadGenerationTracks(db::Database& db) {
  const std::unordered_map<std::string, std::int64_t> positions = ReadAlbumPositions(db);
  std::map<std::string, std::vector<OrderedTrack>> by_artist;
  db::Statement rows = db.Prepare("SELECT CDJID, Artist, Track, Title FROM Tracks ORDER BY ID");
  std::string key;
  std::vector<OrderedTrack>* artist_tracks = nullptr;
  std::string artist_key;
  while (rows.Step()) {
    if (rows.IsNull(1)) continue;
    OrderedTrack row{GenerationTrack{rows.GetText(0), rows.GetText(1), std::nullopt, std::nullopt}, std::nullopt,
                     !rows.IsNull(0), rows.GetValue(2)};
    if (!row.number.IsNull()) row.track.track = rows.GetInt(2);
    if (!rows.IsNull(3)) row.track.title = rows.GetText(3);
    if (row.has_cdjid) {
      AssignNoCaseKey(key, row.track.cdjid);
      if (const auto found = positions.find(key); found != positions.end()) row.album_position = found->second;
    }
    // Rows of one artist mostly follow each other: the artist's list is looked up when the name changes.
    key.clear();
    AppendFolded(key, row.track.artist);
    if (artist_tracks == nullptr || key != artist_key) {
      artist_key = key;
      artist_tracks = &by_artist[artist_key];
    }
    artist_tracks->push_back(std::move(row));
  }
  TracksByArtist tracks;
  for (auto& [artist, ordered] : by_artist) {
    std::stable_sort(ordered.begin(), ordered.end(), PlaysBefore);
    std::vector<GenerationTrack>& list = tracks[artist];
    list.reserve(ordered.size());
    for (OrderedTrack& entry : ordered) list.push_back(std::move(entry.track));
  }
  return tracks;
}

}  // namespace kvo::maintenance
