#include "maintenance/playlist_generation.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/vb.h"
#include "maintenance/folded_key.h"
#include "maintenance/artist_playlists.h"
#include "maintenance/generated_playlists.h"
#include "maintenance/library_form.h"
#include "platform/db/database.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {
namespace {

// The artists of the download table (folded name -> name and genre of the
// artist's first row, in table order), and for each the Exclude mark of the
// first row of the song of the artist's first track.
struct DownloadTable {
  struct Artist {
    std::string name;
    std::optional<std::string> genre;
    const std::string* first_title = nullptr;  // of the artist's first track in the library
    std::optional<bool> first_title_excluded;  // none while no row of that song was read
  };
  std::map<std::string, Artist> artists;

  static DownloadTable Read(db::Database& db, const TracksByArtist& tracks) {
    DownloadTable table;
    db::Statement rows = db.Prepare("SELECT Artist, Genre, Song, Exclude FROM Spinner ORDER BY ID");
    std::string key;
    std::string previous_artist;
    Artist* artist_row = nullptr;
    while (rows.Step()) {
      if (rows.IsNull(0)) continue;
      const std::string_view artist = rows.GetTextView(0);
      // Rows of one artist mostly follow each other: the artist is looked up when the name changes.
      if (artist_row == nullptr || artist != previous_artist) {
        previous_artist.assign(artist);
        key.clear();
        AppendFolded(key, artist);
        const auto [entry, added] = table.artists.try_emplace(key);
        artist_row = &entry->second;
        if (added) {
          artist_row->name = std::string(artist);
          if (!rows.IsNull(1)) artist_row->genre = std::string(rows.GetTextView(1));
          artist_row->first_title = FirstTitle(tracks, key);
        }
      }
      if (artist_row->first_title == nullptr || artist_row->first_title_excluded || rows.IsNull(2)) continue;
      if (FoldedEquals(rows.GetTextView(2), *artist_row->first_title)) artist_row->first_title_excluded = rows.GetInt(3) != 0;
    }
    return table;
  }

  static const std::string* FirstTitle(const TracksByArtist& tracks, const std::string& artist_key) {
    const auto found = tracks.find(artist_key);
    if (found == tracks.end() || found->second.empty() || !found->second.front().title) return nullptr;
    return &*found->second.front().title;
  }
};

// Step 1: a work-set row per track of every artist with a genre in the
// download table, unless the artist's first track is excluded.
void FillWorkSet(LibraryForm& form, const TracksByArtist& tracks, ErrorTrap& trap) {
  DownloadTable download;
  trap.Line(20, [&] { download = DownloadTable::Read(form.Connection(), tracks); });
  PlaylistWorkSet& work_set = *form.ORs();
  std::size_t track_count = 0;
  for (const auto& entry : tracks) track_count += entry.second.size();
  work_set.Rows().reserve(work_set.Rows().size() + track_count);
  const bool randomize = form.Settings().mRandomizePlaylist;
  for (const auto& entry : download.artists) {
    const std::string& key = entry.first;
    const DownloadTable::Artist& artist = entry.second;
    if (!artist.genre) continue;
    trap.Line(30, [&] { form.Log().SetItem("1. Read Playlist Track / Album Info - " + artist.name); });
    const auto found = tracks.find(key);
    if (found == tracks.end() || found->second.empty()) continue;
    if (artist.first_title_excluded.value_or(false)) continue;
    for (const GenerationTrack& track : found->second) {
      if (!track.track || *track.track <= 0) {
        form.Log().LogMessage("kvoMusic", "Generate New Playlists: track " +
                                              (track.track ? std::to_string(*track.track) : std::string("(none)")) +
                                              " of " + track.cdjid + " left out because its number is not above 0");
        continue;
      }
      PlaylistWorkRow row;
      row.CDJID = track.cdjid;
      row.Artist = track.artist;
      row.Genre = *artist.genre;
      row.Track = static_cast<std::int32_t>(*track.track);
      row.Random = randomize ? static_cast<std::int32_t>(BankersRound(form.Rnd() * 100000)) : 0;
      work_set.Add(std::move(row));
    }
  }
}

// Step 2: a playlist per genre, its tracks in the order of their random keys.
void WriteGenrePlaylists(LibraryForm& form, GeneratedPlaylists& playlists) {
  WriteTrackGroups(*form.ORs(), &PlaylistWorkRow::Genre, playlists,
                   [&](const std::string& genre) { return playlists.BeginGroup(genre, PlaylistKind::kGenre); });
}

// Shows a step's label and lets pending events run: false when the run is aborted.
bool BeginStep(LibraryForm& form, ErrorTrap& trap, int line, const std::string& label) {
  trap.Line(line, [&] { form.Log().SetItem(label); });
  return !form.Abort().IsSet();
}

// Sorts the rows as GroupNameBefore orders their names, then by Random, keeping
// the order of equal rows: each distinct name is ranked once.
void SortByGroupThenRandom(std::vector<PlaylistWorkRow>& rows, std::optional<std::string> PlaylistWorkRow::*field) {
  struct Name {
    std::string folded;
    std::string_view name;
  };
  std::unordered_map<std::string_view, std::uint32_t> ranks;
  for (const PlaylistWorkRow& row : rows) ranks.try_emplace(*(row.*field), 0);
  std::vector<Name> names;
  names.reserve(ranks.size());
  for (const auto& entry : ranks) names.push_back({FoldedKey({entry.first}), entry.first});
  std::sort(names.begin(), names.end(), [](const Name& a, const Name& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
  });
  for (std::uint32_t rank = 0; rank < names.size(); ++rank) ranks[names[rank].name] = rank;
  struct SortKey {
    std::uint32_t rank;
    std::int32_t random;
    std::uint32_t row;
  };
  std::vector<SortKey> keys;
  keys.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    keys.push_back({ranks.at(*(rows[i].*field)), rows[i].Random.value_or(0), static_cast<std::uint32_t>(i)});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.random < b.random;
  });
  // The rows go to their places in the table itself, one cycle of the permutation after the other.
  constexpr std::uint32_t kPlaced = UINT32_MAX;
  for (std::size_t start = 0; start < keys.size(); ++start) {
    if (keys[start].row == kPlaced) continue;
    PlaylistWorkRow first = std::move(rows[start]);
    std::size_t place = start;
    while (keys[place].row != start) {
      const std::size_t from = keys[place].row;
      rows[place] = std::move(rows[from]);
      keys[place].row = kPlaced;
      place = from;
    }
    rows[place] = std::move(first);
    keys[place].row = kPlaced;
  }
}

}  // namespace

bool GroupNameBefore(const std::string& a, const std::string& b) {
  if (const int order = db::CompareFolded(a, b); order != 0) return order < 0;
  return a < b;
}

void WriteTrackGroups(PlaylistWorkSet& work_set, std::optional<std::string> PlaylistWorkRow::*field,
                      GeneratedPlaylists& playlists, const std::function<bool(const std::string&)>& begin,
                      const std::function<void(const std::string&)>& between) {
  std::vector<PlaylistWorkRow>& rows = work_set.Rows();
  for (PlaylistWorkRow& row : rows) {
    if (!(row.*field)) row.*field = "";
  }
  SortByGroupThenRandom(rows, field);
  const std::string* group = nullptr;
  bool taken = false;
  std::string entry;
  for (const PlaylistWorkRow& row : rows) {
    const std::string& name = *(row.*field);
    if (name.empty()) continue;
    if (group != nullptr && between) between(*group);
    if (group == nullptr || *group != name) {
      group = &name;
      taken = begin(name);
    }
    if (taken) {
      entry.assign(row.CDJID ? std::string_view(*row.CDJID) : std::string_view());
      entry += ' ';
      char number[24];
      const auto written = std::to_chars(number, number + sizeof number, std::int64_t{row.Track.value_or(0)} - 1);
      entry.append(number, written.ptr);
      playlists.AddSplitting(entry);
    }
  }
}

void CreateNewPlaylists(LibraryForm& form) {
  ErrorTrap trap(form.Log(), "Generate New Playlists Error:");
  if (!form.ORs()) BuildORsRecordset(form.ORs());
  GeneratedPlaylists playlists(form, trap);
  const RunSettings& settings = form.Settings();
  [&] {
    if (!BeginStep(form, trap, 10, "1. Read Playlist Track / Album Info")) return;
    TracksByArtist tracks;
    trap.Line(15, [&] { tracks = ReadGenerationTracks(form.Connection()); });
    FillWorkSet(form, tracks, trap);
    if (settings.mGenrePlaylist) {
      if (!BeginStep(form, trap, 40, "2. New Genre Playlists")) return;
      trap.Line(50, [&] { WriteGenrePlaylists(form, playlists); });
      playlists.Write();
    }
    if (settings.mArtistPlaylist) {
      if (!BeginStep(form, trap, 60, "3. New Artists Playlists")) return;
      WriteArtistPlaylists(form, tracks, playlists, trap);
      playlists.Write();
    }
  }();
  form.ORs().reset();
}

}  // namespace kvo::maintenance
