#pragma once

// The library's tracks as the playlist generation reads them: grouped by
// artist, each artist's tracks in the order its playlists list them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/playlists/kept_texts.h"

namespace kvo::db {
class Database;
}

namespace kvo::maintenance {

class LibraryRows;

// One Tracks row as the generation reads it: its texts are views of the
// texts its TracksByArtist keeps.
struct GenerationTrack {
  std::string_view cdjid;
  std::string_view artist;
  std::optional<std::int64_t> track;
  std::optional<std::string_view> title;
};

// The library's tracks by artist (the folded name), with their texts.
struct TracksByArtist {
  std::map<std::string, std::vector<GenerationTrack>> artists;
  KeptTexts texts;
};

// Every Tracks row with an artist. Each artist's tracks go album by album, in
// the order the library added the albums (the position of a CDJID's first
// Albums row, its CDJID compared as the database's NOCASE collation compares
// it: ASCII letters without case), then by CDJID, by track number (none
// first, numbers by value, texts after them) and by row. The rows' own order
// follows the files' dates, which a library copied in one go leaves to chance.
// Tracks whose CDJID has no album row come last. Throws DbError.
TracksByArtist ReadGenerationTracks(LibraryRows& library, db::Database& db);

}  // namespace kvo::maintenance
