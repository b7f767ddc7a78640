// The history table: a library reconciled once, then changed the way a
// household's tools change it (a tag editor correcting a title in place or
// by writing a new file over the old one, with a folder renamed or the file
// moved in the same run, renaming an album or an artist folder and field at
// once, with a song added or removed; giving a song a title of another that
// was deleted, swapping two songs' names and tags; another song saved in a
// song's place or copied over its file, an album's songs replaced by others,
// a new rip of a song; a backup restored, also one older than title fixes, a
// disk back under another device number, two alike files that a fresh disk
// numbers the other way round, a copy of a song deleted), and reconciled
// twice more, on each file system a library lies on (on vfat through FUSE
// without the roads that rename a folder or write a song over from its start:
// fusefat loses what a renamed folder holds and the clusters of a long-named
// file it truncates). A song is its
// recording: after each run every recording keeps its row, ID, play count,
// album and playlist entry, at the path its tag asks for, another recording
// gets a row of its own, an album keeps its ID where its songs went together,
// no row holds another recording (each file is checked by its audio bytes),
// and every removal names a song or album that is gone. Each table runs from
// a database this program wrote (KVO_FIRST_RUN_PROGRAM names another program,
// an earlier build, to write it), and on the temporary folder's file system
// from one written before the files were recorded and from one written
// before their recordings were too (the roads that only the recordings
// decide are left out there).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "maintenance_house.h"
#include "support/files.h"
#include "support/mp3_audio.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "test_file_systems.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

using test::FileSystemKind;
using test::MaintenanceHouse;
using test::Mp3Sound;
using test::MusicFile;
using test::ProgramResult;
using test::TestFileSystem;
using Rows = std::vector<std::string>;

struct Song {
  const char* file;  // below the library folder
  const char* title;
  const char* artist;
  const char* album;  // in the tag
  int track;
  Mp3Sound sound;  // its recording: real MP3 audio, each song its own
};

// Two artists, five albums. The two intros open with the same silence and
// have one size, one time (to the second) and one tag, the title and artist
// alone. Sunrise is on two albums, one recording.
const Song kSongs[] = {
    {"Loxvix/Stone/Loxvix - Broken.mp3", "Broken", "Loxvix", "Stone", 1, {1, 70}},
    {"Loxvix/Stone/Loxvix - Night (Live).mp3", "Night (Live)", "Loxvix", "Stone", 2, {2, 76}},
    {"Loxvix/Sand/Loxvix - Dune.mp3", "Dune", "Loxvix", "Sand", 1, {3, 72}},
    {"Loxvix/Sand/Loxvix - Sunrise.mp3", "Sunrise", "Loxvix", "Sand", 2, {4, 74}},
    {"Nova/Gold/Nova - Sunrise.mp3", "Sunrise", "Nova", "Gold", 1, {4, 74}},
    {"Nova/Gold/Nova - Intro.mp3", "Intro", "Nova", "", 0, {5, 40, 0, 30}},
    {"Nova/Dusk/Nova - Intro.mp3", "Intro", "Nova", "", 0, {6, 40, 0, 30}},
};
constexpr std::size_t kBroken = 0;
constexpr std::size_t kNight = 1;
constexpr std::size_t kDune = 2;
constexpr std::size_t kSunriseCopy = 3;
constexpr std::size_t kIntroGold = 5;
constexpr std::size_t kIntroDusk = 6;

// Songs that are not in the library at first: other recordings.
const Mp3Sound kEmber{7, 66};
const Mp3Sound kAsh{8, 68};
const Mp3Sound kBrokenRipped{9, 71};  // Broken ripped anew

// Where the tag's fields lie in the last 128 bytes.
constexpr std::size_t kTitleField = 3;
constexpr std::size_t kArtistField = 33;
constexpr std::size_t kAlbumField = 63;

// The recording a file holds: its bytes before the tag.
std::string Recording(const fs::path& file) {
  const std::string bytes = test::ReadFile(file);
  return bytes.size() > 128 ? bytes.substr(0, bytes.size() - 128) : bytes;
}

// Gives the file's tag another value of one field, as a tag editor does: in
// place (the field's bytes written over, the same file), or `anew` (a new
// file renamed over the old one).
void Retag(const fs::path& file, std::size_t field, const std::string& text, bool anew) {
  std::string bytes = test::ReadFile(file);
  ASSERT_GT(bytes.size(), 128u) << file;
  std::string value = text;
  value.resize(30, '\0');
  const std::size_t at = bytes.size() - 128 + field;
  if (!anew) {
    std::fstream edited(file, std::ios::in | std::ios::out | std::ios::binary);
    edited.seekp(static_cast<std::streamoff>(at));
    edited.write(value.data(), static_cast<std::streamsize>(value.size()));
    ASSERT_TRUE(edited.flush()) << file;
    return;
  }
  bytes.replace(at, 30, value);
  const fs::path written = file.string() + ".part";
  test::WriteFile(written, bytes);
  fs::rename(written, file);
}

// Every file below `folder`, by its path below it.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The library copied to `backup` (its times kept).
void BackUp(const fs::path& music, const fs::path& backup) {
  for (const fs::path& file : FilesBelow(music)) {
    fs::create_directories((backup / file).parent_path());
    fs::copy_file(music / file, backup / file);
    fs::last_write_time(backup / file, fs::last_write_time(music / file));
  }
}

// The library restored from `backup` (its times kept), each file a new one,
// the last first: a fresh disk hands out its numbers in another order.
void Restore(const fs::path& music, const fs::path& backup) {
  const std::vector<fs::path> files = FilesBelow(backup);
  for (const auto& entry : fs::directory_iterator(music)) fs::remove_all(entry.path());
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    fs::create_directories((music / *file).parent_path());
    // Its bytes alone, as a household copies: fusefat cannot set a file's mode.
    test::WriteFile(music / *file, test::ReadFile(backup / *file));
    fs::last_write_time(music / *file, fs::last_write_time(backup / *file));
  }
  fs::remove_all(backup);
}

struct Stat {
  std::int64_t device;
  std::int64_t inode;
};
Stat StatOf(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  return {static_cast<std::int64_t>(info.st_dev), static_cast<std::int64_t>(info.st_ino)};
}

// What a change has to work with.
struct Library {
  const MaintenanceHouse& house;
  TestFileSystem* file_system;  // null: the temporary folder's own
  fs::path music;
  fs::path backup;                               // a folder on another file system, for a restore
  std::map<std::size_t, std::string> track_ids;  // song: its row's ID
  std::function<void()> run;                     // a reconcile run in the midst of a change
};

// `path` after the first of the renames whose old text begins it; "" when it removes it.
std::string Renamed(const std::string& path, const std::vector<std::pair<std::string, std::string>>& renames) {
  for (const auto& [from, to] : renames) {
    if (!path.starts_with(from)) continue;
    return to.empty() ? "" : to + path.substr(from.size());
  }
  return path;
}

// A song the change brings into the library: where it ends up, and its recording.
struct Added {
  std::string file;
  Mp3Sound sound;
};

struct Road {
  const char* name;
  std::function<void(Library&)> change;
  // The songs' paths afterwards, as renames of their beginnings ("" removes the song).
  std::vector<std::pair<std::string, std::string>> renames = {};
  std::vector<Added> added = {};
  // Songs whose row is held by another recording of them afterwards (a new rip), with it.
  std::map<std::size_t, Mp3Sound> ripped = {};
  // Only the recordings tell the songs apart: left out from a database without them.
  bool by_recordings = false;
  // A folder renamed, or a file written over from its start: left out on a
  // file system whose driver loses what a renamed folder holds, or a
  // long-named file it truncates.
  bool renames_folders = false;
  bool truncates_files = false;
};

// Writes a song's file, in place over one that is there.
void WriteSong(const fs::path& file, const std::string& title, const std::string& album, int track,
               const Mp3Sound& sound) {
  test::WriteFile(file, MusicFile(title, "Loxvix", album, track, sound));
}

// The roads by which a song's file changes under its row.
std::vector<Road> Roads() {
  const auto retitle = [](bool anew) {
    return [anew](Library& library) {
      Retag(library.music / kSongs[kBroken].file, kTitleField, "Broken Heart", anew);
    };
  };
  const std::vector<std::pair<std::string, std::string>> retitled = {
      {"Loxvix/Stone/Loxvix - Broken.mp3", "Loxvix/Stone/Loxvix - Broken Heart.mp3"}};
  const auto rename_album = [](Library& library) {
    fs::rename(library.music / "Loxvix/Stone", library.music / "Loxvix/Stones");
    for (const fs::path& file : FilesBelow(library.music / "Loxvix/Stones")) {
      Retag(library.music / "Loxvix/Stones" / file, kAlbumField, "Stones", true);
    }
  };
  const std::string broken = "Loxvix/Stone/Loxvix - Broken.mp3";
  const std::string night = "Loxvix/Stone/Loxvix - Night (Live).mp3";
  const std::string ember = "Loxvix/Stone/Loxvix - Ember.mp3";
  return {
      {"a title corrected in place", retitle(false), retitled},
      {"a title corrected by a new file", retitle(true), retitled},
      {"a library restored from a backup, a title corrected",
       [retitle](Library& library) {
         BackUp(library.music, library.backup);
         Restore(library.music, library.backup);
         retitle(false)(library);
       },
       retitled},
      {"a disk back under another device number, a title corrected",
       [retitle](Library& library) {
         if (library.file_system != nullptr && library.file_system->HasImage()) {
           library.file_system->Remount(true);
         } else {
           // A folder of the host's own disk cannot change its device: as a record of another one.
           db::Database db = library.house.OpenDatabase();
           if (db.HasTable("TrackFiles")) db.ExecuteCommand("UPDATE TrackFiles SET Device = Device + 1");
         }
         retitle(false)(library);
       },
       retitled},
      {.name = "an album renamed by a tag editor, folder and field",
       .change = rename_album,
       .renames = {{"Loxvix/Stone/", "Loxvix/Stones/"}},
       .renames_folders = true},
      {.name = "an artist renamed by a tag editor, folder and field",
       .change =
           [](Library& library) {
             fs::rename(library.music / "Loxvix", library.music / "Loxvix D");
             for (const fs::path& file : FilesBelow(library.music / "Loxvix D")) {
               Retag(library.music / "Loxvix D" / file, kArtistField, "Loxvix D", true);
             }
           },
       .renames = {{"Loxvix/Stone/Loxvix - ", "Loxvix D/Stone/Loxvix D - "},
                   {"Loxvix/Sand/Loxvix - ", "Loxvix D/Sand/Loxvix D - "}},
       .renames_folders = true},
      // Another song's file deleted, this one given its title by an editor that writes a new file.
      {"the mislabelled song",
       [](Library& library) {
         fs::remove(library.music / kSongs[kBroken].file);
         Retag(library.music / kSongs[kNight].file, kTitleField, "Broken", true);
       },
       {{broken, ""}, {night, broken}}},
      // The two intros restored each in the other's numbers, as recorded.
      {"crossing inode numbers",
       [](Library& library) {
         BackUp(library.music, library.backup);
         Restore(library.music, library.backup);
         db::Database db = library.house.OpenDatabase();
         if (!db.HasTable("TrackFiles")) return;
         for (const auto& [song, other] : {std::pair{kIntroGold, kIntroDusk}, std::pair{kIntroDusk, kIntroGold}}) {
           const Stat now = StatOf(library.music / kSongs[other].file);
           db.ExecuteCommand("UPDATE TrackFiles SET Device = ?, Inode = ? WHERE ID = ?", now.device, now.inode,
                             library.track_ids.at(song));
         }
       },
       {}},
      // Two changes in one run.
      {.name = "a title corrected by a new file, its album folder renamed",
       .change =
           [retitle](Library& library) {
             retitle(true)(library);
             fs::rename(library.music / "Loxvix/Stone", library.music / "Loxvix/Stone II");
           },
       .renames = {{broken, "Loxvix/Stone II/Loxvix - Broken Heart.mp3"}, {"Loxvix/Stone/", "Loxvix/Stone II/"}},
       .by_recordings = true,
       .renames_folders = true},
      {"a title corrected by a new file, the file moved to another album",
       [retitle, broken](Library& library) {
         retitle(true)(library);
         fs::rename(library.music / broken, library.music / "Loxvix/Sand/Loxvix - Broken.mp3");
       },
       {{broken, "Loxvix/Sand/Loxvix - Broken Heart.mp3"}},
       {},
       {},
       true},
      {.name = "an album renamed by a tag editor, a song added",
       .change =
           [rename_album](Library& library) {
             rename_album(library);
             WriteSong(library.music / "Loxvix/Stones/Loxvix - Ember.mp3", "Ember", "Stones", 3, kEmber);
           },
       .renames = {{"Loxvix/Stone/", "Loxvix/Stones/"}},
       .added = {{"Loxvix/Stones/Loxvix - Ember.mp3", kEmber}},
       .by_recordings = true,
       .renames_folders = true},
      {.name = "an album renamed by a tag editor, a song removed",
       .change =
           [rename_album, night](Library& library) {
             fs::remove(library.music / night);
             rename_album(library);
           },
       .renames = {{night, ""}, {"Loxvix/Stone/", "Loxvix/Stones/"}},
       .by_recordings = true,
       .renames_folders = true},
      {.name = "an album renamed by a tag editor, a song of another album moved into it",
       .change =
           [rename_album](Library& library) {
             rename_album(library);
             fs::rename(library.music / kSongs[kDune].file, library.music / "Loxvix/Stones/Loxvix - Dune.mp3");
           },
       .renames = {{"Loxvix/Stone/", "Loxvix/Stones/"}, {kSongs[kDune].file, "Loxvix/Stones/Loxvix - Dune.mp3"}},
       .by_recordings = true,
       .renames_folders = true},
      {"a library restored from a backup older than a title correction",
       [](Library& library) {
         BackUp(library.music, library.backup);
         Retag(library.music / kSongs[kBroken].file, kTitleField, "Broken Heart", false);
         library.run();
         Restore(library.music, library.backup);
       },
       {}},
      {"two songs' names swapped and their tags given their new names",
       [=](Library& library) {
         fs::rename(library.music / broken, library.music / "swap.mp3");
         fs::rename(library.music / night, library.music / broken);
         fs::rename(library.music / "swap.mp3", library.music / night);
         Retag(library.music / broken, kTitleField, "Broken", false);
         Retag(library.music / night, kTitleField, "Night (Live)", false);
       },
       {{broken, night}, {night, broken}},
       {},
       {},
       true},
      // Another song where a song was.
      {"another song saved in a song's place",
       [=](Library& library) {
         fs::remove(library.music / broken);
         WriteSong(library.music / broken, "Ember", "Stone", 1, kEmber);
       },
       {{broken, ""}},
       {{ember, kEmber}},
       {},
       true},
      {.name = "another song copied over a song's file",
       .change = [=](Library& library) { WriteSong(library.music / broken, "Ember", "Stone", 1, kEmber); },
       .renames = {{broken, ""}},
       .added = {{ember, kEmber}},
       .by_recordings = true,
       .truncates_files = true},
      // Saved under the old songs' names: the tag check names them after their own titles.
      {"an album's songs replaced by other songs",
       [=](Library& library) {
         fs::remove(library.music / broken);
         fs::remove(library.music / night);
         WriteSong(library.music / broken, "Ember", "Stone", 1, kEmber);
         WriteSong(library.music / night, "Ash", "Stone", 2, kAsh);
       },
       {{broken, ""}, {night, ""}},
       {{ember, kEmber}, {"Loxvix/Stone/Loxvix - Ash.mp3", kAsh}},
       {},
       true},
      {.name = "a new rip of a song saved over its file, the same tag",
       .change = [=](Library& library) { WriteSong(library.music / broken, "Broken", "Stone", 1, kBrokenRipped); },
       .ripped = {{kBroken, kBrokenRipped}},
       .by_recordings = true,
       .truncates_files = true},
      {"one of two copies of a recording deleted",
       [](Library& library) { fs::remove(library.music / kSongs[kSunriseCopy].file); },
       {{kSongs[kSunriseCopy].file, ""}}},
  };
}

// Which database the runs after the change start from.
enum class StartingDatabase {
  kRecorded,      // as the first run wrote it
  kNoRecords,     // written before the files were recorded
  kNoRecordings,  // written before their recordings were
};

// A row's ID as the table shows it: "new" for one the runs after the change added.
std::string ShownId(const std::string& id, int last_id) { return std::stoi(id) > last_id ? "new" : id; }

// Rows "ID|...": those of IDs up to `last_id` in ID order, then the new ones in text order.
void SortRows(Rows& rows) {
  std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
    const bool new_a = a.starts_with("new|");
    const bool new_b = b.starts_with("new|");
    if (new_a != new_b) return new_b;
    return new_a ? a < b : std::stoi(a) < std::stoi(b);
  });
}

// Each track as "ID|TimesPlayed|file below the library folder".
Rows Tracks(const MaintenanceHouse& house, const fs::path& music, int last_id) {
  Rows rows;
  for (const std::string& row :
       house.Column("SELECT ID || '|' || TimesPlayed || '|' || SoundFile FROM Tracks ORDER BY ID")) {
    const std::size_t bar = row.find('|');
    rows.push_back(ShownId(row.substr(0, bar), last_id) + ReplaceAll(row.substr(bar), music.string() + "/", ""));
  }
  SortRows(rows);
  return rows;
}

ProgramResult RunOn(const MaintenanceHouse& house, TestFileSystem* file_system, const fs::path& program) {
  // A stick plugged in again for each run: its files numbered anew.
  if (file_system != nullptr && file_system->NumbersFilesAtEachMount()) file_system->Remount(false);
  return test::RunProgram(program, {"--home", house.Home().string()});
}

// An album as the history table knows it: its ID and its folder ("artist/album").
struct AlbumOf {
  std::string id;
  std::string folder;
};

// The album each folder of songs has afterwards: the one all of whose songs
// (known by their recordings) went there, else the one it is named after,
// unless its songs all went to other folders, else a new one; "ID|artist/album"
// each, sorted.
Rows ExpectedAlbums(const std::map<std::string, AlbumOf>& album_of_song, const std::map<std::string, std::string>& now,
                    const std::vector<std::string>& added) {
  std::map<std::string, std::set<std::string>> folders_of_album;  // album ID: the folders its songs are in now
  std::map<std::string, std::set<std::string>> albums_in;         // folder: the albums of its songs
  std::map<std::string, std::string> named;                       // folder: the album of that name
  for (const auto& [id, album] : album_of_song) {
    named[album.folder] = album.id;
    const auto song = now.find(id);
    if (song == now.end()) continue;
    const std::string folder = fs::path(song->second).parent_path().string();
    folders_of_album[album.id].insert(folder);
    albums_in[folder].insert(album.id);
  }
  for (const std::string& file : added) albums_in[fs::path(file).parent_path().string()];
  Rows rows;
  for (const auto& [folder, albums] : albums_in) {
    std::string id = "new";
    std::vector<std::string> whole;
    for (const std::string& album : albums) {
      if (folders_of_album[album].size() == 1) whole.push_back(album);
    }
    if (whole.size() == 1) {
      id = whole.front();
    } else if (named.contains(folder) &&
               (folders_of_album[named[folder]].empty() || folders_of_album[named[folder]].contains(folder))) {
      id = named[folder];
    }
    rows.push_back(id + "|" + folder);
  }
  SortRows(rows);
  return rows;
}

void RunHistoryTable(FileSystemKind kind) {
  const test::TempFolder disk("history-disk");
  std::string why;
  std::optional<TestFileSystem> file_system =
      TestFileSystem::Mount(kind, disk / "images", disk / "mounted", why);
  if (!file_system) GTEST_SKIP() << why;
  TestFileSystem* mounted = kind == FileSystemKind::kHostFolder ? nullptr : &*file_system;
  const char* first_program = std::getenv("KVO_FIRST_RUN_PROGRAM");
  const fs::path first_run_program = first_program != nullptr ? fs::path(first_program) : test::ManagementProgram();
  int library_number = 0;
  // A database without records is told by no file system: read on the host folder's alone.
  std::vector<StartingDatabase> databases = {StartingDatabase::kRecorded};
  if (kind == FileSystemKind::kHostFolder) {
    databases.push_back(StartingDatabase::kNoRecords);
    databases.push_back(StartingDatabase::kNoRecordings);
  }
  for (const StartingDatabase database : databases) {
    for (const Road& road : Roads()) {
      if (road.by_recordings && database != StartingDatabase::kRecorded) continue;
      if (mounted != nullptr && ((road.renames_folders && !mounted->RenamesFolders()) ||
                                 (road.truncates_files && !mounted->TruncatesFiles()))) {
        continue;
      }
      SCOPED_TRACE(std::string(road.name) + (database == StartingDatabase::kRecorded    ? ""
                                             : database == StartingDatabase::kNoRecords ? ", a database without records"
                                                                                        : ", a database without recordings"));
      MaintenanceHouse house;
      const fs::path music = disk / "mounted" / std::to_string(++library_number);
      fs::create_directories(house.Home() / "Lists");
      fs::create_directories(house.Home() / "M3u");
      house.Settings("Reconcile=1\nLibraryRoot=" + music.string() + "\nPlayListPath=" +
                     (house.Home() / "Lists").string() + "\nPlayListPath2=" + (house.Home() / "M3u").string() + "\n");
      for (const Song& song : kSongs) {
        test::WriteFile(music / song.file, MusicFile(song.title, song.artist, song.album, song.track, song.sound));
      }
      for (const std::size_t intro : {kIntroGold, kIntroDusk}) {
        fs::last_write_time(music / kSongs[intro].file, fs::file_time_type(std::chrono::seconds(1600000000)));
      }
      ASSERT_EQ(fs::file_size(music / kSongs[kIntroGold].file), fs::file_size(music / kSongs[kIntroDusk].file));
      const ProgramResult first = RunOn(house, mounted, first_run_program);
      ASSERT_EQ(first.status, 0) << first.err;

      // Each song's row, album and history as the first run left them, and
      // the user's own playlist of every song.
      Library library{house, mounted, music, house.Home() / "Backup", {}, [&] {
                        const ProgramResult between = RunOn(house, mounted, test::ManagementProgram());
                        EXPECT_EQ(between.status, 0) << between.err;
                      }};
      std::map<std::string, std::size_t> song_of_id;
      std::map<std::string, AlbumOf> album_of_id;        // track ID: its album
      std::map<std::string, std::string> removal_of_id;  // track ID: the line that names its removal
      std::map<std::string, std::string> album_removal;  // album ID: the line that names its removal
      std::vector<std::string> entries = {"CDJ Playlist V1.1"};
      std::vector<std::string> entry_ids = {""};
      {
        db::Database db = house.OpenDatabase();
        db.ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID * 10");
        db::Statement rows = db.Prepare(
            "SELECT t.ID, t.SoundFile, a.ID, a.CDJID || ' ' || (t.Track - 1), t.Title, t.Artist, a.Title, a.Artist "
            "FROM Tracks t JOIN Albums a ON a.CDJID = t.CDJID ORDER BY t.ID");
        while (rows.Step()) {
          const std::string file = fs::relative(rows.GetText(1), music).string();
          const auto song = std::find_if(std::begin(kSongs), std::end(kSongs), [&](const Song& s) { return s.file == file; });
          ASSERT_NE(song, std::end(kSongs)) << file;
          const std::string id = rows.GetText(0);
          song_of_id[id] = static_cast<std::size_t>(song - std::begin(kSongs));
          library.track_ids[song_of_id[id]] = id;
          album_of_id[id] = {rows.GetText(2), rows.GetText(7) + "/" + rows.GetText(6)};
          removal_of_id[id] = "Removed the track \"" + rows.GetText(4) + "\" of " + rows.GetText(5) + ", album \"" +
                              rows.GetText(6) + "\" (" + rows.GetText(1) + ")";
          album_removal[rows.GetText(2)] = "Removed the album \"" + rows.GetText(6) + "\" of " + rows.GetText(7);
          entries.push_back(rows.GetText(3));
          entry_ids.push_back(id);
        }
        if (database == StartingDatabase::kNoRecords) db.ExecuteCommand("DROP TABLE TrackFiles");
        if (database == StartingDatabase::kNoRecordings &&
            !house.Column("SELECT name FROM pragma_table_info('TrackFiles') WHERE name = 'Recording'").empty()) {
          db.ExecuteCommand("ALTER TABLE TrackFiles DROP COLUMN Recording");
        }
      }
      ASSERT_EQ(song_of_id.size(), std::size(kSongs));
      int last_id = 0;        // of the tracks the first run made
      int last_album_id = 0;  // and of its albums
      for (const auto& [id, album] : album_of_id) {
        last_id = std::max(last_id, std::stoi(id));
        last_album_id = std::max(last_album_id, std::stoi(album.id));
      }
      house.Write("Lists/Mine.pla", Join(entries, "\n") + "\n");
      std::map<std::string, std::string> recording_of_id;
      for (const auto& [id, song] : song_of_id) recording_of_id[id] = Recording(music / kSongs[song].file);

      road.change(library);
      if (::testing::Test::HasFatalFailure()) return;

      // Each recording kept: its row, play count and album at the path its
      // tag asks for; each new one a row of its own; the recording each file
      // of a row holds afterwards.
      Rows expected_tracks;
      std::set<std::string> removals;
      std::map<std::string, std::string> now;         // track ID: its file afterwards
      std::map<std::string, std::string> recordings;  // file afterwards: the recording it holds
      for (const auto& [id, song] : song_of_id) {
        const std::string path = Renamed(kSongs[song].file, road.renames);
        if (path.empty()) {
          removals.insert(removal_of_id[id]);
          continue;
        }
        now[id] = path;
        expected_tracks.push_back(id + "|" + std::to_string(std::stoi(id) * 10) + "|" + path);
        const auto ripped = road.ripped.find(song);
        recordings[path] = ripped == road.ripped.end() ? recording_of_id[id] : test::Mp3Audio(ripped->second);
      }
      std::vector<std::string> added;
      for (const Added& song : road.added) {
        expected_tracks.push_back("new|0|" + song.file);
        recordings[song.file] = test::Mp3Audio(song.sound);
        added.push_back(song.file);
      }
      SortRows(expected_tracks);
      const Rows albums_expected = ExpectedAlbums(album_of_id, now, added);
      for (const auto& [album, line] : album_removal) {
        const std::string row_start = album + "|";
        if (std::none_of(albums_expected.begin(), albums_expected.end(),
                         [&](const std::string& row) { return row.starts_with(row_start); })) {
          removals.insert(line);
        }
      }

      for (int run = 1; run <= 2; ++run) {
        const std::size_t logged = house.HostLog().size();
        const ProgramResult again = RunOn(house, mounted, test::ManagementProgram());
        EXPECT_EQ(again.status, 0) << "run " << run << ": " << again.err;
        EXPECT_EQ(Tracks(house, music, last_id), expected_tracks) << "run " << run;
        // No row holds another recording than its own.
        for (const std::string& row : Tracks(house, music, last_id)) {
          const std::string file = row.substr(row.rfind('|') + 1);
          EXPECT_TRUE(recordings.contains(file) && fs::is_regular_file(music / file) &&
                      Recording(music / file) == recordings[file])
              << "run " << run << ": row " << row << " holds another recording than its own";
        }
        // No song lost, none copied.
        EXPECT_EQ(FilesBelow(music).size(), expected_tracks.size()) << "run " << run;
        Rows albums;
        for (const std::string& row : house.Column("SELECT ID || '|' || Artist || '/' || Title FROM Albums")) {
          const std::size_t bar = row.find('|');
          albums.push_back(ShownId(row.substr(0, bar), last_album_id) + row.substr(bar));
        }
        SortRows(albums);
        EXPECT_EQ(albums, albums_expected) << "run " << run;
        // The playlist's entries name their songs still.
        Rows expected_entries = {entries.front()};
        for (std::size_t e = 1; e < entries.size(); ++e) {
          const Rows entry = house.Column(
              "SELECT a.CDJID || ' ' || (t.Track - 1) FROM Tracks t JOIN Albums a ON a.CDJID = t.CDJID WHERE t.ID = " +
              entry_ids[e]);
          if (!entry.empty()) expected_entries.push_back(entry.front());
        }
        EXPECT_EQ(test::SplitLines(test::ReadFile(house.Home() / "Lists/Mine.pla")), expected_entries)
            << "run " << run;
        // Each removal names a song or album that is gone.
        std::set<std::string> said;
        for (const std::string& line : house.HostLogSince(logged, "\tRemoved ")) said.insert(line.substr(line.find('\t') + 1));
        EXPECT_EQ(said, run == 1 ? removals : std::set<std::string>{}) << "run " << run;
      }
    }
  }
}

TEST(MaintenanceHistory, OnTheTemporaryFoldersFileSystem) { RunHistoryTable(FileSystemKind::kHostFolder); }
TEST(MaintenanceHistory, OnExt4WithTimesOfBirth) { RunHistoryTable(FileSystemKind::kExt4); }
TEST(MaintenanceHistory, OnExt4WithoutTimesOfBirth) { RunHistoryTable(FileSystemKind::kExt4WithoutBirth); }
TEST(MaintenanceHistory, OnTmpfs) { RunHistoryTable(FileSystemKind::kTmpfs); }
TEST(MaintenanceHistory, OnExfatThroughFuse) { RunHistoryTable(FileSystemKind::kExfatFuse); }
TEST(MaintenanceHistory, OnVfatThroughFuse) { RunHistoryTable(FileSystemKind::kVfatFuse); }

}  // namespace
}  // namespace kvo
