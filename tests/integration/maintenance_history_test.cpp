// The history table: a library reconciled once, then changed the way a
// household's tools change it (a tag editor correcting a title in place or
// by writing a new file over the old one, renaming an album or an artist
// folder and field at once, giving a song a title of another that was
// deleted; a backup restored, a disk back under another device number, two
// alike files that a fresh disk numbers the other way round), and
// reconciled twice more, on each file system a library lies on. After each
// run every recording keeps its row, ID, play count, album and playlist
// entry, at the path its tag asks for, no row holds another recording (each
// file is checked by its audio bytes), and every removal names a song that is
// gone. Each table runs from a database this program wrote (KVO_FIRST_RUN_PROGRAM
// names another program, an earlier build, to write it), and on the
// temporary folder's file system from one written before the files were
// recorded too.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "maintenance_house.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "test_file_systems.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

using test::FileSystemKind;
using test::MaintenanceHouse;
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
  std::size_t audio_bytes;
  char sound;  // each song another sound: its recording
};

// Two artists, four albums. The two intros have one size, one time (to the
// second) and one tag, the title and artist alone.
const Song kSongs[] = {
    {"Loxvix/Stone/Loxvix - Broken.mp3", "Broken", "Loxvix", "Stone", 1, 4096, 'a'},
    {"Loxvix/Stone/Loxvix - Night (Live).mp3", "Night (Live)", "Loxvix", "Stone", 2, 5000, 'b'},
    {"Loxvix/Sand/Loxvix - Dune.mp3", "Dune", "Loxvix", "Sand", 1, 4200, 'c'},
    {"Nova/Gold/Nova - Sunrise.mp3", "Sunrise", "Nova", "Gold", 1, 4300, 'd'},
    {"Nova/Gold/Nova - Intro.mp3", "Intro", "Nova", "", 0, 4400, 'e'},
    {"Nova/Dusk/Nova - Intro.mp3", "Intro", "Nova", "", 0, 4400, 'f'},
};
constexpr std::size_t kIntroGold = 4;
constexpr std::size_t kIntroDusk = 5;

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
// place (the same file), or `anew` (a new file renamed over the old one).
void Retag(const fs::path& file, std::size_t field, const std::string& text, bool anew) {
  std::string bytes = test::ReadFile(file);
  ASSERT_GT(bytes.size(), 128u) << file;
  std::string value = text;
  value.resize(30, '\0');
  bytes.replace(bytes.size() - 128 + field, 30, value);
  if (!anew) {
    test::WriteFile(file, bytes);
    return;
  }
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

// The library copied to `backup` and back (its times kept), each file a new
// one, the last first: a fresh disk hands out its numbers in another order.
void RestoreFromBackup(const fs::path& music, const fs::path& backup) {
  const std::vector<fs::path> files = FilesBelow(music);
  for (const fs::path& file : files) {
    fs::create_directories((backup / file).parent_path());
    fs::copy_file(music / file, backup / file);
    fs::last_write_time(backup / file, fs::last_write_time(music / file));
  }
  for (const auto& entry : fs::directory_iterator(music)) fs::remove_all(entry.path());
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    fs::create_directories((music / *file).parent_path());
    fs::copy_file(backup / *file, music / *file);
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
};

// `path` after the first of the renames whose old text begins it; "" when it removes it.
std::string Renamed(const std::string& path, const std::vector<std::pair<std::string, std::string>>& renames) {
  for (const auto& [from, to] : renames) {
    if (!path.starts_with(from)) continue;
    return to.empty() ? "" : to + path.substr(from.size());
  }
  return path;
}

struct Road {
  const char* name;
  std::function<void(Library&)> change;
  // The songs' paths afterwards, as renames of their beginnings ("" removes the song).
  std::vector<std::pair<std::string, std::string>> renames;
};

// The roads by which a song's file changes under its row.
std::vector<Road> Roads() {
  const auto retitle = [](bool anew) {
    return [anew](Library& library) {
      Retag(library.music / kSongs[0].file, kTitleField, "Broken Heart", anew);
    };
  };
  const std::vector<std::pair<std::string, std::string>> retitled = {
      {"Loxvix/Stone/Loxvix - Broken.mp3", "Loxvix/Stone/Loxvix - Broken Heart.mp3"}};
  return {
      {"a title corrected in place", retitle(false), retitled},
      {"a title corrected by a new file", retitle(true), retitled},
      {"a library restored from a backup, a title corrected",
       [retitle](Library& library) {
         RestoreFromBackup(library.music, library.backup);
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
      {"an album renamed by a tag editor, folder and field",
       [](Library& library) {
         fs::rename(library.music / "Loxvix/Stone", library.music / "Loxvix/Stones");
         for (const fs::path& file : FilesBelow(library.music / "Loxvix/Stones")) {
           Retag(library.music / "Loxvix/Stones" / file, kAlbumField, "Stones", true);
         }
       },
       {{"Loxvix/Stone/", "Loxvix/Stones/"}}},
      {"an artist renamed by a tag editor, folder and field",
       [](Library& library) {
         fs::rename(library.music / "Loxvix", library.music / "Loxvix D");
         for (const fs::path& file : FilesBelow(library.music / "Loxvix D")) {
           Retag(library.music / "Loxvix D" / file, kArtistField, "Loxvix D", true);
         }
       },
       {{"Loxvix/Stone/Loxvix - ", "Loxvix D/Stone/Loxvix D - "}, {"Loxvix/Sand/Loxvix - ", "Loxvix D/Sand/Loxvix D - "}}},
      // Another song's file deleted, this one given its title by an editor that writes a new file.
      {"the mislabelled song",
       [](Library& library) {
         fs::remove(library.music / kSongs[0].file);
         Retag(library.music / kSongs[1].file, kTitleField, "Broken", true);
       },
       {{"Loxvix/Stone/Loxvix - Broken.mp3", ""},
        {"Loxvix/Stone/Loxvix - Night (Live).mp3", "Loxvix/Stone/Loxvix - Broken.mp3"}}},
      // The two intros restored each in the other's numbers, as recorded.
      {"crossing inode numbers",
       [](Library& library) {
         RestoreFromBackup(library.music, library.backup);
         db::Database db = library.house.OpenDatabase();
         if (!db.HasTable("TrackFiles")) return;
         for (const auto& [song, other] : {std::pair{kIntroGold, kIntroDusk}, std::pair{kIntroDusk, kIntroGold}}) {
           const Stat now = StatOf(library.music / kSongs[other].file);
           db.ExecuteCommand("UPDATE TrackFiles SET Device = ?, Inode = ? WHERE ID = ?", now.device, now.inode,
                             library.track_ids.at(song));
         }
       },
       {}},
  };
}

// Which database the runs after the change start from.
enum class StartingDatabase {
  kRecorded,   // as the first run wrote it
  kNoRecords,  // written before the files were recorded
};

// Each track as "ID|TimesPlayed|file below the library folder", in ID order.
Rows Tracks(const MaintenanceHouse& house, const fs::path& music) {
  Rows rows = house.Column("SELECT ID || '|' || TimesPlayed || '|' || SoundFile FROM Tracks ORDER BY ID");
  for (std::string& row : rows) row = ReplaceAll(row, music.string() + "/", "");
  return rows;
}

ProgramResult RunOn(const MaintenanceHouse& house, TestFileSystem* file_system, const fs::path& program) {
  // A stick plugged in again for each run: its files numbered anew.
  if (file_system != nullptr && file_system->NumbersFilesAtEachMount()) file_system->Remount(false);
  return test::RunProgram(program, {"--home", house.Home().string()});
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
  if (kind == FileSystemKind::kHostFolder) databases.push_back(StartingDatabase::kNoRecords);
  for (const StartingDatabase database : databases) {
    for (const Road& road : Roads()) {
      SCOPED_TRACE(std::string(road.name) + (database == StartingDatabase::kRecorded ? "" : ", a database without records"));
      MaintenanceHouse house;
      const fs::path music = disk / "mounted" / std::to_string(++library_number);
      fs::create_directories(house.Home() / "Lists");
      fs::create_directories(house.Home() / "M3u");
      house.Settings("Reconcile=1\nLibraryRoot=" + music.string() + "\nPlayListPath=" +
                     (house.Home() / "Lists").string() + "\nPlayListPath2=" + (house.Home() / "M3u").string() + "\n");
      for (const Song& song : kSongs) {
        test::WriteFile(music / song.file,
                        MusicFile(song.title, song.artist, song.album, song.track, song.audio_bytes, song.sound));
      }
      for (const std::size_t intro : {kIntroGold, kIntroDusk}) {
        fs::last_write_time(music / kSongs[intro].file, fs::file_time_type(std::chrono::seconds(1600000000)));
      }
      const ProgramResult first = RunOn(house, mounted, first_run_program);
      ASSERT_EQ(first.status, 0) << first.err;

      // Each song's row, album and history as the first run left them, and
      // the user's own playlist of every song.
      Library library{house, mounted, music, house.Home() / "Backup", {}};
      std::map<std::string, std::size_t> song_of_id;
      std::map<std::string, std::string> album_of_id;    // track ID: its album's ID
      std::map<std::string, std::string> removal_of_id;  // track ID: the line that names its removal
      std::vector<std::string> entries = {"CDJ Playlist V1.1"};
      std::vector<std::string> entry_ids = {""};
      {
        db::Database db = house.OpenDatabase();
        db.ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID * 10");
        db::Statement rows = db.Prepare(
            "SELECT t.ID, t.SoundFile, a.ID, a.CDJID || ' ' || (t.Track - 1), t.Title, t.Artist, a.Title FROM Tracks t "
            "JOIN Albums a ON a.CDJID = t.CDJID ORDER BY t.ID");
        while (rows.Step()) {
          const std::string file = fs::relative(rows.GetText(1), music).string();
          const auto song = std::find_if(std::begin(kSongs), std::end(kSongs), [&](const Song& s) { return s.file == file; });
          ASSERT_NE(song, std::end(kSongs)) << file;
          const std::string id = rows.GetText(0);
          song_of_id[id] = static_cast<std::size_t>(song - std::begin(kSongs));
          library.track_ids[song_of_id[id]] = id;
          album_of_id[id] = rows.GetText(2);
          removal_of_id[id] = "Removed the track \"" + rows.GetText(4) + "\" of " + rows.GetText(5) + ", album \"" +
                              rows.GetText(6) + "\" (" + rows.GetText(1) + ")";
          entries.push_back(rows.GetText(3));
          entry_ids.push_back(id);
        }
        if (database == StartingDatabase::kNoRecords) db.ExecuteCommand("DROP TABLE TrackFiles");
      }
      ASSERT_EQ(song_of_id.size(), std::size(kSongs));
      house.Write("Lists/Mine.pla", Join(entries, "\n") + "\n");
      std::map<std::string, std::string> recording_of_id;
      for (const auto& [id, song] : song_of_id) recording_of_id[id] = Recording(music / kSongs[song].file);

      road.change(library);
      if (::testing::Test::HasFatalFailure()) return;

      // Each recording kept: its row, play count and album at the path its tag asks for.
      Rows expected_tracks;
      std::set<std::string> removals;
      std::map<std::string, std::string> expected_albums;  // album ID: "artist/album" of its folder now
      for (const auto& [id, song] : song_of_id) {
        const std::string now = Renamed(kSongs[song].file, road.renames);
        if (now.empty()) {
          removals.insert(removal_of_id[id]);
          continue;
        }
        expected_tracks.push_back(id + "|" + std::to_string(std::stoi(id) * 10) + "|" + now);
        expected_albums[album_of_id[id]] = fs::path(now).parent_path().string();
      }
      std::sort(expected_tracks.begin(), expected_tracks.end(),
                [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
      Rows albums_expected;
      for (const auto& [id, folder] : expected_albums) albums_expected.push_back(id + "|" + folder);

      for (int run = 1; run <= 2; ++run) {
        const std::size_t logged = house.HostLog().size();
        const ProgramResult again = RunOn(house, mounted, test::ManagementProgram());
        EXPECT_EQ(again.status, 0) << "run " << run << ": " << again.err;
        EXPECT_EQ(Tracks(house, music), expected_tracks) << "run " << run;
        // No row holds another recording than its own.
        for (const std::string& row : Tracks(house, music)) {
          const std::string id = row.substr(0, row.find('|'));
          const fs::path file = music / row.substr(row.rfind('|') + 1);
          EXPECT_TRUE(recording_of_id.contains(id) && fs::is_regular_file(file) &&
                      Recording(file) == recording_of_id[id])
              << "run " << run << ": row " << row << " holds another recording than its own";
        }
        // No song lost, none copied.
        EXPECT_EQ(FilesBelow(music).size(), expected_tracks.size()) << "run " << run;
        EXPECT_EQ(house.Column("SELECT ID || '|' || Artist || '/' || Title FROM Albums ORDER BY ID"), albums_expected)
            << "run " << run;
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
        // Each removal names a song that is gone.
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

}  // namespace
}  // namespace kvo
