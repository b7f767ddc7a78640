#pragma once

// The genre and artist playlists that one run of the playlist generation
// writes. A group (one genre, one artist) writes into the series of files of
// its base name, NoPlaylistNasties of the group's name: the base file, then
// continuation files named base + 001, 002, ... 999, 1000, ... Groups whose
// names clean to the same base name (letter case ignored) share one series.
// Entries are collected in memory; Write() writes every file changed since its
// last call (header "CDJ Playlist V1.1", then the entries) into the playlist
// folder, replacing files of the same name (one that holds that text already
// is left as it is), and registers each file in table Playlists.
// Single-threaded.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::maintenance {

class BatchedTransaction;
class ErrorTrap;
class LibraryForm;

enum class PlaylistKind {
  kGenre,
  kArtist
};

class GeneratedPlaylists {
 public:
  // Failures are reported through `trap` (statement numbers from 100 up).
  GeneratedPlaylists(LibraryForm& form, ErrorTrap& trap) : form_(form), trap_(trap) {}

  // Starts a group of that kind. False (with one log line) when the name
  // cleans to no usable file name: the group's entries are then not taken.
  bool BeginGroup(std::string_view name, PlaylistKind kind);

  // Adds an entry of the current group to the open file of its series, or to
  // the next file of the series when the open file already holds the
  // playlist length (MaxPlaylistLength, at least 1) of entries.
  void AddSplitting(std::string_view entry);

  // Adds an entry of the current group to the open file of its series (the
  // base file for a new series), however many entries it holds.
  void AddWhole(std::string_view entry);

  // Writes and registers every file changed since the last call.
  void Write();

  // The files of every series, written or not (a write that failed leaves
  // the old file of that name), lexically normal.
  std::set<std::filesystem::path> Files() const;

  // The base name of the k-th file of a series: the base name, then k as three
  // digits or more (k = 0 is the base file).
  static std::string FileBaseName(const std::string& base, std::size_t k);

 private:
  struct File {
    std::string base_name;
    std::string text;  // the header line and the entries, each line ended by "\n"
    std::size_t entries = 0;
    bool genre = false;
    bool artist = false;
    bool changed = false;
  };
  using Series = std::vector<File>;

  void NewFile();
  void Add(File& file, std::string_view entry);
  // Writes the file into the playlist folder (as the setting names it), checked first.
  void WriteFile(const std::filesystem::path& folder, const File& file);
  void Register(const File& file, BatchedTransaction& batch);

  // The ID and flags of a Playlists row, by file (folder and name as the database compares them).
  struct Registered {
    std::int64_t id = 0;
    bool genre = false;
    bool artist = false;
  };
  std::map<std::string, Registered>& RegisteredRows();

  LibraryForm& form_;
  ErrorTrap& trap_;
  std::optional<std::map<std::string, Registered>> registered_;  // read at the first registration
  std::map<std::string, Series> series_;                         // by folded base name
  Series* current_ = nullptr;
  std::string current_base_;
  PlaylistKind kind_ = PlaylistKind::kGenre;
};

}  // namespace kvo::maintenance
