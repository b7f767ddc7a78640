#include "maintenance/playlists/playlist_generation.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/vb.h"
#include "maintenance/names/folded_key.h"
#include "maintenance/phase_state/phase_state.h"
#include "maintenance/playlists/artist_playlists.h"
#include "maintenance/playlists/generated_playlists.h"
#include "maintenance/playlists/playlist_files.h"
#include "maintenance/run/library_form.h"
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
    std::optional<std::string_view> first_title;  // of the artist's first track in the library
    std::optional<bool> first_title_excluded;     // none while no row of that song was read
  };
  std::map<std::string, Artist> artists;

  static DownloadTable Read(LibraryRows& library, db::Database& db, const TracksByArtist& tracks) {
    DownloadTable table;
    std::string key;
    std::string previous_artist;
    Artist* artist_row = nullptr;
    for (const DownloadRow& row : library.Downloads(db)) {
      if (!row.artist) continue;
      const std::string_view artist = *row.artist;
      // Rows of one artist mostly follow each other: the artist is looked up when the name changes.
      if (artist_row == nullptr || artist != previous_artist) {
        previous_artist.assign(artist);
        key.clear();
        AppendFolded(key, artist);
        const auto [entry, added] = table.artists.try_emplace(key);
        artist_row = &entry->second;
        if (added) {
          artist_row->name = std::string(artist);
          artist_row->genre = row.genre;
          artist_row->first_title = FirstTitle(tracks, key);
        }
      }
      if (!artist_row->first_title || artist_row->first_title_excluded || !row.song) continue;
      if (FoldedEquals(*row.song, *artist_row->first_title)) artist_row->first_title_excluded = row.exclude.value != 0;
    }
    return table;
  }

  static std::optional<std::string_view> FirstTitle(const TracksByArtist& tracks, const std::string& artist_key) {
    const auto found = tracks.artists.find(artist_key);
    if (found == tracks.artists.end() || found->second.empty()) return std::nullopt;
    return found->second.front().title;
  }
};

// Step 1: an entry per track of every artist with a genre in the download
// table, unless the artist's first track is excluded.
std::vector<GenerationEntry> CollectEntries(LibraryForm& form, const TracksByArtist& tracks, const DownloadTable& download,
                                            ErrorTrap& trap) {
  std::vector<GenerationEntry> entries;
  std::size_t track_count = 0;
  for (const auto& entry : tracks.artists) track_count += entry.second.size();
  entries.reserve(track_count);
  const bool randomize = form.Settings().mRandomizePlaylist;
  std::size_t artist_number = 0;
  for (const auto& entry : download.artists) {
    ++artist_number;
    const std::string& key = entry.first;
    const DownloadTable::Artist& artist = entry.second;
    if (!artist.genre) continue;
    trap.Line(30, [&] {
      form.Log().SetItem("1. Read Playlist Track / Album Info - " + artist.name,
                         {artist_number, download.artists.size()});
    });
    const auto found = tracks.artists.find(key);
    if (found == tracks.artists.end() || found->second.empty()) continue;
    if (artist.first_title_excluded.value_or(false)) continue;
    for (const GenerationTrack& track : found->second) {
      if (!track.track || *track.track <= 0) {
        form.Log().LogNote("kvoMusic", "Generate New Playlists: track " +
                                           (track.track ? std::to_string(*track.track) : std::string("(none)")) +
                                           " of " + std::string(track.cdjid) + " left out because its number is not above 0");
        continue;
      }
      const auto random = randomize ? static_cast<std::int32_t>(BankersRound(form.Rnd() * 100000)) : 0;
      entries.push_back({track.cdjid, track.artist, *artist.genre, static_cast<std::int32_t>(*track.track), random});
    }
  }
  return entries;
}

// Step 2: a playlist per genre, its tracks in the order of their random keys.
void WriteGenrePlaylists(std::vector<GenerationEntry>& entries, GeneratedPlaylists& playlists) {
  WriteTrackGroups(entries, &GenerationEntry::genre, playlists,
                   [&](std::string_view genre) { return playlists.BeginGroup(genre, PlaylistKind::kGenre); });
}

// Shows a step's label and lets pending events run: false when the run is aborted.
bool BeginStep(LibraryForm& form, ErrorTrap& trap, int line, const std::string& label) {
  trap.Line(line, [&] { form.Log().SetItem(label); });
  return !form.Abort().IsSet();
}

// Sorts the entries as GroupNameBefore orders their names, then by random,
// keeping the order of equal entries: each distinct name is ranked once.
void SortByGroupThenRandom(std::vector<GenerationEntry>& entries, std::string_view GenerationEntry::*field) {
  // Each entry's name as the index of its first appearance; entries of one name mostly follow each other.
  std::unordered_map<std::string_view, std::uint32_t> seen;
  std::vector<std::string_view> names;
  std::vector<std::uint32_t> name_of(entries.size());
  std::string_view previous;
  std::uint32_t previous_name = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view name = entries[i].*field;
    if (names.empty() || name.data() != previous.data() || name.size() != previous.size()) {
      const auto [found, added] = seen.try_emplace(name, static_cast<std::uint32_t>(names.size()));
      if (added) names.push_back(name);
      previous = name;
      previous_name = found->second;
    }
    name_of[i] = previous_name;
  }
  struct Name {
    std::string folded;
    std::string_view name;
    std::uint32_t index;
  };
  std::vector<Name> order;
  order.reserve(names.size());
  for (std::uint32_t i = 0; i < names.size(); ++i) order.push_back({FoldedKey({names[i]}), names[i], i});
  std::sort(order.begin(), order.end(), [](const Name& a, const Name& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.name < b.name;
  });
  std::vector<std::uint32_t> rank(names.size());
  for (std::uint32_t r = 0; r < order.size(); ++r) rank[order[r].index] = r;
  // A key of rank and random (its sign bit flipped so that it orders as unsigned), then the position: a total order.
  struct SortKey {
    std::uint64_t key;
    std::uint32_t position;
  };
  std::vector<SortKey> keys(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto random = static_cast<std::uint32_t>(entries[i].random) ^ 0x80000000U;
    keys[i] = {std::uint64_t{rank[name_of[i]]} << 32 | random, static_cast<std::uint32_t>(i)};
  }
  const auto before = [](const SortKey& a, const SortKey& b) {
    return a.key != b.key ? a.key < b.key : a.position < b.position;
  };
  // Entries filled artist by artist without random keys are in order already.
  if (std::is_sorted(keys.begin(), keys.end(), before)) return;
  std::sort(keys.begin(), keys.end(), before);
  std::vector<GenerationEntry> sorted;
  sorted.reserve(entries.size());
  for (const SortKey& key : keys) sorted.push_back(entries[key.position]);
  entries = std::move(sorted);
}

}  // namespace

bool GroupNameBefore(const std::string& a, const std::string& b) {
  if (const int order = db::CompareFolded(a, b); order != 0) return order < 0;
  return a < b;
}

void WriteTrackGroups(std::vector<GenerationEntry>& entries, std::string_view GenerationEntry::*field,
                      GeneratedPlaylists& playlists, const std::function<bool(std::string_view)>& begin,
                      const std::function<void(std::string_view)>& between) {
  SortByGroupThenRandom(entries, field);
  std::string_view group;
  bool started = false;
  bool taken = false;
  std::string line;
  for (const GenerationEntry& entry : entries) {
    const std::string_view name = entry.*field;
    if (name.empty()) continue;
    if (started && between) between(group);
    if (!started || group != name) {
      started = true;
      group = name;
      taken = begin(name);
    }
    if (taken) {
      line.assign(entry.cdjid);
      line += ' ';
      char number[24];
      const auto written = std::to_chars(number, number + sizeof number, std::int64_t{entry.track} - 1);
      line.append(number, written.ptr);
      playlists.AddSplitting(line);
    }
  }
}

void CreateNewPlaylists(LibraryForm& form, PhaseState& shared) {
  ErrorTrap trap(form.Log(), "Generate New Playlists Error:");
  GeneratedPlaylists playlists(form, trap);
  const RunSettings& settings = form.Settings();
  bool written = false;
  [&] {
    if (!BeginStep(form, trap, 10, "1. Read Playlist Track / Album Info")) return;
    TracksByArtist tracks;
    trap.Line(15, [&] { tracks = ReadGenerationTracks(shared.library_rows, form.Connection()); });
    DownloadTable download;
    trap.Line(20, [&] { download = DownloadTable::Read(shared.library_rows, form.Connection(), tracks); });
    std::vector<GenerationEntry> entries = CollectEntries(form, tracks, download, trap);
    // A playlist folder the settings do not name is said once, not once for each playlist.
    if (settings.mGenrePlaylist || settings.mArtistPlaylist) {
      if (const auto why = WhyNoSettingFolder("PlayListPath", settings.gPlayListPath)) {
        form.Log().LogMessage("kvoMusic", *why + ": no playlist was generated");
        return;
      }
    }
    if (settings.mGenrePlaylist) {
      if (!BeginStep(form, trap, 40, "2. New Genre Playlists")) return;
      trap.Line(50, [&] { WriteGenrePlaylists(entries, playlists); });
      playlists.Write();
    }
    if (settings.mArtistPlaylist) {
      if (!BeginStep(form, trap, 60, "3. New Artists Playlists")) return;
      WriteArtistPlaylists(form, tracks, entries, playlists, trap);
      playlists.Write();
    }
    written = true;
  }();
  // The new set is written: the earlier generation's files it did not write again go.
  if (written) {
    const std::set<std::filesystem::path> files = playlists.Files();
    for (const std::filesystem::path& old : shared.regenerated_playlists) {
      if (!files.contains(old)) {
        trap.Line(130, [&] {
          if (!std::filesystem::remove(old)) return;
          ++form.Summary().playlists_deleted;
          form.Log().LogNote("kvoMusic",
                             "Playlist " + old.filename().string() + " deleted because it is no longer generated");
        });
      }
    }
    shared.regenerated_playlists.clear();
  }
  form.ORs().reset();
}

}  // namespace kvo::maintenance
