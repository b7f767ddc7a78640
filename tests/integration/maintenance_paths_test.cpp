// The real kvoMusicManagement reconciling a library that is reached by
// another path than the last run's: moved, copied with the old copy kept,
// through a symbolic link or from one to its target, moved to the tail of
// its old path, renamed in letter case, or with a subfolder of a
// LibraryDepthOption library gone. After each, the library keeps one row per
// file under its folders, and a file that is the same keeps its row's ID and
// history.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "maintenance/id3/id3_tag.h"
#include "maintenance/id3/trailer_batch.h"
#include "maintenance/run/automation_host.h"
#include "maintenance/window/abort_flag.h"
#include "maintenance/window/logger.h"
#include "maintenance/window/progress_display.h"
#include "maintenance_house.h"
#include "support/files.h"
#include "support/process.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

using test::MaintenanceHouse;
using test::MusicFile;
using test::ProgramResult;
using Rows = std::vector<std::string>;

// The library's files, below a library folder (or, with LibraryDepthOption, below the root).
const char* const kFiles[] = {"Blue Harbour/Night Tide/Blue Harbour - Song 1.mp3",
                              "Blue Harbour/Night Tide/Blue Harbour - Song 2.mp3", "Nova/Gold/Nova - Sunrise.mp3"};
const char* const kDepthFiles[] = {"Disk1/Blue Harbour/Night Tide/Blue Harbour - Song 1.mp3",
                                   "Disk1/Blue Harbour/Night Tide/Blue Harbour - Song 2.mp3",
                                   "Disk2/Nova/Gold/Nova - Sunrise.mp3"};

void WriteLibrary(const MaintenanceHouse& house, const std::string& root, bool depth) {
  for (const char* file : depth ? kDepthFiles : kFiles) {
    const std::string name = fs::path(file).stem().string();
    const std::string title = name.substr(name.find(" - ") + 3);
    const fs::path album = fs::path(file).parent_path();
    house.Write(root + "/" + file, MusicFile(title, album.parent_path().filename().string(), album.filename().string(),
                                             title == "Song 2" ? 2 : 1));
  }
}

void Settings(const MaintenanceHouse& house, const std::string& root, const std::string& more) {
  const fs::path& home = house.Home();
  fs::create_directories(home / "Lists");
  fs::create_directories(home / "M3u");
  house.Settings("Reconcile=1\nLibraryRoot=" + (home / root).string() + "\nPlayListPath=" + (home / "Lists").string() +
                 "\nPlayListPath2=" + (home / "M3u").string() + "\n" + more);
}

// Each track as "ID|TimesPlayed|SoundFile" (the host folder as "~"), in ID order.
Rows Tracks(const MaintenanceHouse& house) {
  Rows rows = house.Column("SELECT ID || '|' || TimesPlayed || '|' || SoundFile FROM Tracks ORDER BY ID");
  for (std::string& row : rows) row = ReplaceAll(row, house.Home().string(), "~");
  return rows;
}

// Every entry of the .m3u playlists the run wrote that names no file.
Rows MissingM3uEntries(const MaintenanceHouse& house) {
  Rows missing;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(house.Home() / "M3u", error)) {
    for (const std::string& line : test::SplitLines(test::ReadFile(entry.path()))) {
      if (!line.empty() && line[0] != '#' && !fs::exists(line)) missing.push_back(line);
    }
  }
  return missing;
}

TEST(MaintenancePaths, OneRowPerFileHoweverTheLibraryIsReached) {
  // The tail case's first root: the library's later path below a folder of the host folder.
  const auto tail = [](const fs::path& home) { return "Backup" + home.string() + "/Music"; };
  const struct Case {
    const char* name;
    std::string first_root;   // LibraryRoot of the first run, below the host folder
    std::string second_root;  // of the runs after the change
    std::function<void(const fs::path& home)> change;
    std::string settings = "";
    bool depth = false;
    bool mounted = false;  // the first run sees Music/Disk1 as a disk of its own
    // The files the library keeps rows of, below the first run's root, and
    // the status and a log line of each of the two runs after the change.
    std::vector<std::string> kept = {kFiles[0], kFiles[1], kFiles[2]};
    int status = 0;
    std::array<std::string, 2> log_lines = {};
    bool rows_stay = false;  // the rows keep the first run's paths
  } cases[] = {
      {"moved", "Music", "Disk", [](const fs::path& home) { fs::rename(home / "Music", home / "Disk"); }},
      {"copied, the old copy kept", "Music", "Copy",
       [](const fs::path& home) { fs::copy(home / "Music", home / "Copy", fs::copy_options::recursive); }},
      {"copied, the old copy kept, no tag check", "Music", "Copy",
       [](const fs::path& home) { fs::copy(home / "Music", home / "Copy", fs::copy_options::recursive); },
       "ID3Reconcile=0\n"},
      {"from the folder to a link to it", "Music", "Link",
       [](const fs::path& home) { fs::create_directory_symlink(home / "Music", home / "Link"); }},
      {"from a link to its folder", "Link", "Music", {}},
      // The disk the link leads to not mounted: its empty mount point held the rows of the last run.
      {"from the folder to a link to it, its disk not mounted", "Music", "Link", [](const fs::path& home) {
         fs::create_directory_symlink(home / "Music", home / "Link");
         for (const auto& entry : fs::directory_iterator(home / "Music")) fs::remove_all(entry.path());
       },
       "",
       false,
       false,
       {kFiles[0], kFiles[1], kFiles[2]},
       3,
       {"the library folder ~/Link holds no music file", "the library folder ~/Link holds no music file"},
       true},
      {"moved to the tail of its old path", "<tail>", "Music", [&](const fs::path& home) { fs::rename(home / tail(home), home / "Music"); }},
      {"renamed in letter case", "music", "Music", [](const fs::path& home) { fs::rename(home / "music", home / "Music"); }},
      {"a depth subfolder gone", "Music", "Music", [](const fs::path& home) { fs::remove_all(home / "Music/Disk1"); }, "LibraryDepthOption=1\n", true, false, {kDepthFiles[2]}, 0, {"the library folder ~/Music/Disk1 is gone", ""}},
      // Its disk unplugged, its empty mount point left for a run, then gone.
      {"a depth subfolder gone that was a disk of its own", "Music", "Music", {}, "LibraryDepthOption=1\n", true, true, {kDepthFiles[0], kDepthFiles[1], kDepthFiles[2]}, 3, {"the library folder ~/Music/Disk1 holds no music file", "the library folder ~/Music/Disk1 is gone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mounted && !test::PrivateMountsAvailable()) {
      ::testing::Test::RecordProperty("skipped", std::string(c.name) + ": no mount namespace for this case");
      continue;
    }
    MaintenanceHouse house;
    const fs::path& home = house.Home();
    const std::string first_root = c.first_root == "<tail>" ? tail(home) : c.first_root;
    if (first_root == "Link") {
      fs::create_directories(home / "Music");
      fs::create_directory_symlink(home / "Music", home / "Link");
    }
    Settings(house, first_root, c.settings);
    ProgramResult first;
    if (c.mounted) {
      WriteLibrary(house, "Staging", c.depth);
      fs::create_directories(home / "Music");
      fs::rename(home / "Staging/Disk2", home / "Music/Disk2");
      fs::create_directories(home / "Music/Disk1");
      first = house.RunWithMounts("mount -t tmpfs tmpfs '" + (home / "Music/Disk1").string() + "'\ncp -a '" +
                                  (home / "Staging/Disk1").string() + "/.' '" + (home / "Music/Disk1").string() + "'");
    } else {
      WriteLibrary(house, first_root, c.depth);
      first = house.Run();
    }
    ASSERT_EQ(first.status, 0) << first.err;
    // Each file's row and history as the first run left them.
    std::map<std::string, std::string> id_of;  // file below the root: its row's ID
    {
      db::Database db = house.OpenDatabase();
      db.ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID * 10");
      db::Statement rows = db.Prepare("SELECT ID, SoundFile FROM Tracks");
      while (rows.Step()) {
        const std::string path = rows.GetText(1);
        const std::string root = (home / first_root).string() + "/";
        ASSERT_TRUE(path.starts_with(root)) << path;
        id_of[path.substr(root.size())] = rows.GetText(0);
      }
    }
    ASSERT_EQ(id_of.size(), std::size(kFiles));

    if (c.change) c.change(home);
    Settings(house, c.second_root, c.settings);
    Rows expected;
    for (const std::string& file : c.kept) {
      const std::string id = id_of[file];
      const std::string root =
          (c.mounted && file.starts_with("Disk1")) || c.rows_stay ? first_root : c.second_root;
      expected.push_back(id + "|" + std::to_string(std::stoi(id) * 10) + "|~/" + root + "/" + file);
    }
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return std::stoi(a) < std::stoi(b);
    });
    for (int run = 1; run <= 2; ++run) {
      if (c.mounted && run == 2) fs::remove(home / "Music/Disk1");
      const std::size_t logged = house.HostLog().size();
      const ProgramResult again = house.Run();
      EXPECT_EQ(again.status, c.status) << "run " << run << ": " << again.err;
      EXPECT_EQ(Tracks(house), expected) << "run " << run;
      EXPECT_EQ(house.Column("SELECT COUNT(*) FROM Albums"), Rows{c.kept.size() == 1 ? "1" : "2"}) << "run " << run;
      if (!c.mounted && !c.rows_stay) {
        EXPECT_EQ(MissingM3uEntries(house), Rows{}) << "run " << run;
      }
      const std::string& log_line = c.log_lines[static_cast<std::size_t>(run - 1)];
      if (!log_line.empty()) {
        const Rows log = house.HostLog();
        const auto said = std::count_if(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end(),
                                        [&](const std::string& line) {
                                          return ReplaceAll(line, home.string(), "~").find(log_line) != std::string::npos;
                                        });
        EXPECT_EQ(said, 1) << "run " << run << ": " << log_line;
      }
    }
  }
}

TEST(MaintenancePaths, AFileOrFolderWhoseNameHoldsAControlCharacterIsSkippedWithOneLine) {
  MaintenanceHouse house;
  const fs::path& home = house.Home();
  house.Write("Music/Nova/Gold/Nova - Sun.mp3", MusicFile("Sun", "Nova", "Gold", 1));
  house.Write("Music/Nova/Gold/Nova - New\nLine.mp3", MusicFile("New", "Nova", "Gold", 2));
  house.Write("Music/Nova/Gold/Nova - Tab\tbed.mp3", MusicFile("Tab", "Nova", "Gold", 3));
  house.Write("Music/Nova/Dusk\r/Nova - Dawn.mp3", MusicFile("Dawn", "Nova", "Dusk", 1));
  Settings(house, "Music", "ArtistThreshold=1\n");
  const Rows skipped = {"kvoMusic\tReconcile skipped ~/Music/Nova/Dusk\\x0D: the name holds a control character",
                        "kvoMusic\tReconcile skipped ~/Music/Nova/Gold/Nova - New\\x0ALine.mp3: the name holds a "
                        "control character",
                        "kvoMusic\tReconcile skipped ~/Music/Nova/Gold/Nova - Tab\\x09bed.mp3: the name holds a "
                        "control character"};
  for (int run = 1; run <= 2; ++run) {
    const std::size_t logged = house.HostLog().size();
    const ProgramResult result = house.Run();
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(house.Column("SELECT SoundFile FROM Tracks"), Rows{(home / "Music/Nova/Gold/Nova - Sun.mp3").string()});
    Rows lines;
    const Rows log = house.HostLog();
    for (auto line = log.begin() + static_cast<std::ptrdiff_t>(logged); line != log.end(); ++line) {
      if (line->find("Reconcile skipped") != std::string::npos) lines.push_back(ReplaceAll(*line, home.string(), "~"));
    }
    EXPECT_EQ(lines, skipped) << "run " << run;
  }
  // The playlists name the one file, each entry on a line of its own.
  Settings(house, "Music", "Reconcile=0\nPlaToM3u=1\n");
  const ProgramResult converted = house.Run();
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(MissingM3uEntries(house), Rows{});
  EXPECT_FALSE(fs::is_empty(home / "M3u"));
}

// A song's file as the test knows it: the one inode, whatever names lead to it.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileIdentity&) const = default;
};

// The music files below the folder (links not followed), by identity.
std::set<FileIdentity> MusicFilesBelow(const fs::path& folder) {
  std::set<FileIdentity> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (entry.is_symlink() || !entry.is_regular_file() || entry.path().extension() != ".mp3" ||
        ::lstat(entry.path().c_str(), &info) != 0) {
      continue;
    }
    files.insert({info.st_dev, info.st_ino});
  }
  return files;
}

// The library of the history table: two artists, three albums; with LibraryDepthOption below Music/Disk1.
const char* const kSongs[] = {"Loxvix/Stone/Loxvix - Broken.mp3", "Loxvix/Stone/Loxvix - Night (Live).mp3",
                              "Loxvix/Sand/Loxvix - Dune.mp3", "Nova/Gold/Nova - Sunrise.mp3"};

// What a run killed while it wrote tags leaves in the host folder `home`:
// the journal of its batch, naming each of the files (given each its own tag
// again, as ID3Write does when a tag is to be written back).
void LeaveTagJournal(const fs::path& home, const std::vector<fs::path>& files) {
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    maintenance::AutomationHost host(home);
    maintenance::ProgressDisplay display(nullptr, false);
    maintenance::AbortFlag abort;
    maintenance::Logger log(&host, display, abort);
    maintenance::TrailerBatch batch(log, maintenance::TrailerJournalPath(home));
    for (const fs::path& file : files) {
      const maintenance::FileTrailer read = maintenance::ReadFileTrailer(file.string());
      batch.Add({file.string(), read.size, read.Identity(), *read.trailer, *read.trailer});
    }
    batch.Flush();
    ::_exit(0);  // ended there, as a killed run is
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(fs::exists(maintenance::TrailerJournalPath(home)));
}

// `path` after the first of the renames whose old text begins it (renames of
// one change are made at once: two folders may swap names); "" when it removes it.
std::string Renamed(std::string path, const std::vector<std::pair<std::string, std::string>>& renames) {
  for (const auto& [from, to] : renames) {
    if (!path.starts_with(from)) continue;
    return to.empty() ? "" : to + path.substr(from.size());
  }
  return path;
}

// Renames `a` and `b` into each other's names.
void Swap(const fs::path& a, const fs::path& b) {
  const fs::path between = a.string() + ".swapping";
  fs::rename(a, between);
  fs::rename(b, a);
  fs::rename(between, b);
}

// A new recording under a name of the library (another sound, the same size).
void NewRecording(const fs::path& music, const std::string& file, const std::string& title, const std::string& album,
                  int track) {
  const std::string artist = fs::path(file).parent_path().parent_path().filename().string();
  test::WriteFile(music / file, MusicFile(title, artist, album, track, 4096, 'N'));
}

// One table of what happens to a library between two runs: a folder reached
// by a second road, a folder renamed, moved or copied, a song removed or
// added, a name the tag asks for taken by a link, a killed tag write's
// journal naming gone songs; a name taken over by another folder, artist or
// song than the one that had it; two songs that rows by their size and tag
// alone would fit alike; a new song in a deleted one's inode with no time of
// birth recorded; a list line naming a folder inside a library folder; a link
// named otherwise than its target's tag. After each, for two runs: one row a
// file, each song that is the same file keeping its row, album and history
// (its row's file is the very recording it had), an album following its
// files, the user's playlist following its songs, no song lost, the note of
// each case once and a line for every album and track removed; and the tags
// written afterwards name each file's own artist.
TEST(MaintenancePaths, AFileKeepsItsRowAndHistoryHoweverItsFoldersAreReachedOrRenamed) {
  using Change = std::function<void(const MaintenanceHouse& house, const fs::path& music)>;
  const struct Case {
    const char* name;
    std::function<void(const fs::path& music)> change;  // after the first run; `music`: the library folder
    // The files' paths below the library folder after the change, as renames of the paths' beginnings ("" removes).
    std::vector<std::pair<std::string, std::string>> renames = {};
    std::string settings = "";
    std::string mounts = "";  // shell commands run in a mount namespace of each run after the change ("~": the library folder)
    // A log line (the library folder as "~") each run after the change writes once.
    std::string line = "";
    bool depth = false;
    std::vector<std::string> added = {};  // files the change adds: each gets a new row
    bool line_each_run = true;            // else the line is written by the first run after the change alone
    Change house_change = {};             // after `change`, with the house (its database)
    std::string root_after = "";          // LibraryRoot after the change, below the host folder ("": as before)
    bool intros = false;                  // the library has two songs of one size and byte-equal tags too
  } cases[] = {
      // Roads whose names come first in the walk: the folder's own name is walked all the same.
      {"an artist reached again through a link",
       [](const fs::path& music) { fs::create_directory_symlink("Loxvix", music / "Best of Loxvix"); },
       {},
       "",
       "",
       "the folder ~/Best of Loxvix is ~/Loxvix by another path"},
      {"an artist reached again through a link, no tag check",
       [](const fs::path& music) { fs::create_directory_symlink("Loxvix", music / "Loxvix Two"); },
       {},
       "ID3Reconcile=0\n",
       "",
       "the folder ~/Loxvix Two is ~/Loxvix by another path"},
      {"an artist reached again through a bind mount",
       [](const fs::path& music) { fs::create_directory(music / "Best of Loxvix"); },
       {},
       "",
       "mount --bind '~/Loxvix' '~/Best of Loxvix'",
       "the folder ~/Best of Loxvix is ~/Loxvix by another path"},
      {"an album linked under another artist",
       [](const fs::path& music) {
         fs::create_directory(music / "Ann");
         fs::create_directory_symlink("../Loxvix/Stone", music / "Ann/Stone");
       },
       {},
       "",
       "",
       "the folder ~/Ann/Stone is ~/Loxvix/Stone by another path"},
      {"an album linked under another artist, no tag check",
       [](const fs::path& music) { fs::create_directory_symlink("../Loxvix/Stone", music / "Nova/Stone"); },
       {},
       "ID3Reconcile=0\n",
       "",
       "the folder ~/Nova/Stone is ~/Loxvix/Stone by another path"},
      {"an album folder renamed",
       [](const fs::path& music) { fs::rename(music / "Loxvix/Stone", music / "Loxvix/Stone Deluxe"); },
       {{"Loxvix/Stone/", "Loxvix/Stone Deluxe/"}}},
      {"an album folder renamed, a song added to it",
       [](const fs::path& music) {
         fs::rename(music / "Loxvix/Stone", music / "Loxvix/Stone Deluxe");
         test::WriteFile(music / "Loxvix/Stone Deluxe/Loxvix - Bonus.mp3", MusicFile("Bonus", "Loxvix", "Stone", 3));
       },
       {{"Loxvix/Stone/", "Loxvix/Stone Deluxe/"}},
       "",
       "",
       "",
       false,
       {"Loxvix/Stone Deluxe/Loxvix - Bonus.mp3"}},
      {"an album folder renamed, no tag check",
       [](const fs::path& music) { fs::rename(music / "Loxvix/Stone", music / "Loxvix/Stone Deluxe"); },
       {{"Loxvix/Stone/", "Loxvix/Stone Deluxe/"}},
       "ID3Reconcile=0\n"},
      // The tag check names each file after its artist folder.
      {"an artist folder renamed", [](const fs::path& music) { fs::rename(music / "Loxvix", music / "Loxvix D"); }, {{"Loxvix/Stone/Loxvix - ", "Loxvix D/Stone/Loxvix D - "}, {"Loxvix/Sand/Loxvix - ", "Loxvix D/Sand/Loxvix D - "}}},
      // Copied to another folder (another inode) and the old one removed: the files are known by size and tag.
      {"an album folder copied under a new name, the old one removed",
       [](const fs::path& music) {
         fs::copy(music / "Loxvix/Stone", music / "Loxvix/Stone Deluxe", fs::copy_options::recursive);
         fs::remove_all(music / "Loxvix/Stone");
       },
       {{"Loxvix/Stone/", "Loxvix/Stone Deluxe/"}}},
      // The new file is likely given the inode of the one removed: it is another file all the same.
      {"a song removed and another added",
       [](const fs::path& music) {
         fs::remove(music / "Loxvix/Sand/Loxvix - Dune.mp3");
         test::WriteFile(music / "Loxvix/Sand/Loxvix - Oasis.mp3", MusicFile("Oasis", "Loxvix", "Sand", 1));
       },
       {{"Loxvix/Sand/Loxvix - Dune.mp3", ""}},
       "",
       "",
       "",
       false,
       {"Loxvix/Sand/Loxvix - Oasis.mp3"}},
      {"a song moved to another album of its artist",
       [](const fs::path& music) {
         fs::rename(music / "Loxvix/Sand/Loxvix - Dune.mp3", music / "Loxvix/Stone/Loxvix - Dune.mp3");
       },
       {{"Loxvix/Sand/", "Loxvix/Stone/"}}},
      {"an artist folder renamed, no tag check",
       [](const fs::path& music) { fs::rename(music / "Loxvix", music / "Loxvix D"); },
       {{"Loxvix/", "Loxvix D/"}},
       "ID3Reconcile=0\n"},
      {"an album removed", [](const fs::path& music) { fs::remove_all(music / "Loxvix/Sand"); }, {{"Loxvix/Sand/", ""}}},
      // The tag check's names: the real file takes the name its tag asks for from a link to it.
      {"a link under the tag's name",
       [](const fs::path& music) {
         fs::rename(music / "Loxvix/Stone/Loxvix - Broken.mp3", music / "Loxvix/Stone/Loxvix - track01.mp3");
         fs::create_symlink("Loxvix - track01.mp3", music / "Loxvix/Stone/Loxvix - Broken.mp3");
       },
       {},
       "",
       "",
       "renamed ~/Loxvix/Stone/Loxvix - track01.mp3 to Loxvix - Broken.mp3 in place of a link to it",
       false,
       {},
       false},
      {"the bracket rule, the parenthesised name a link",
       [](const fs::path& music) {
         fs::rename(music / "Loxvix/Stone/Loxvix - Night (Live).mp3", music / "Loxvix/Stone/Loxvix - Night [Live].mp3");
         fs::create_symlink("Loxvix - Night [Live].mp3", music / "Loxvix/Stone/Loxvix - Night (Live).mp3");
       },
       {},
       "",
       "",
       "renamed ~/Loxvix/Stone/Loxvix - Night [Live].mp3 to Loxvix - Night (Live).mp3 in place of a link to it",
       false,
       {},
       false},
      // A link keeps its name, whatever its target's tag says: its target keeps its row.
      {"a link named otherwise than its target's tag",
       [](const fs::path& music) {
         fs::create_directory(music / "Loxvix/Best");
         fs::create_symlink("../Stone/Loxvix - Broken.mp3", music / "Loxvix/Best/Loxvix - Favourite.mp3");
       },
       {},
       "",
       "",
       "",
       false,
       {"Loxvix/Best/Loxvix - Favourite.mp3"}},
      // The journal of a killed tag write names a song deleted since and one moved: the finish passes over both.
      {"the tag journal's finish over gone files",
       [](const fs::path& music) {
         LeaveTagJournal(music.parent_path(),
                         {music / "Loxvix/Sand/Loxvix - Dune.mp3", music / "Loxvix/Stone/Loxvix - Night (Live).mp3"});
         fs::remove(music / "Loxvix/Sand/Loxvix - Dune.mp3");
         fs::rename(music / "Loxvix/Stone/Loxvix - Night (Live).mp3", music / "Loxvix/Sand/Loxvix - Night (Live).mp3");
       },
       {{"Loxvix/Sand/Loxvix - Dune.mp3", ""},
        {"Loxvix/Stone/Loxvix - Night (Live).mp3", "Loxvix/Sand/Loxvix - Night (Live).mp3"}},
       "",
       "",
       "the tag journal names ~/Loxvix/Sand/Loxvix - Dune.mp3, which is left as it is: it is gone (deleted or moved)",
       false,
       {},
       false},
      // A new folder of the root holds nothing back: the album removed meanwhile goes.
      {"a new empty folder of a depth library",
       [](const fs::path& music) {
         fs::create_directory(music.parent_path() / "Disk2");
         fs::remove_all(music / "Loxvix/Sand");
       },
       {{"Loxvix/Sand/", ""}},
       "LibraryDepthOption=1\n",
       "",
       "",
       true},
      // A list line naming a folder that a library folder holds: walked there, once; removals go on.
      {"a list line naming a folder inside a library folder",
       [](const fs::path& music) {
         test::WriteFile(music.parent_path() / "folders.txt", (music / "Loxvix").string() + "\n");
         fs::remove_all(music / "Loxvix/Sand");
       },
       {{"Loxvix/Sand/", ""}},
       "LibraryDepthOption=1\n",
       "",
       "names a folder inside the library folder ~: it is walked there, once",
       true},
      // Names taken over: the rows follow the files that had them, the newcomers get rows of their own.
      {"an album folder renamed, a new one taking its old name",
       [](const fs::path& music) {
         fs::rename(music / "Loxvix/Stone", music / "Loxvix/Stone (1999)");
         NewRecording(music, "Loxvix/Stone/Loxvix - Broken.mp3", "Broken", "Stone", 1);
         NewRecording(music, "Loxvix/Stone/Loxvix - Night (Live).mp3", "Night (Live)", "Stone", 2);
       },
       {{"Loxvix/Stone/", "Loxvix/Stone (1999)/"}},
       "",
       "",
       "",
       false,
       {"Loxvix/Stone/Loxvix - Broken.mp3", "Loxvix/Stone/Loxvix - Night (Live).mp3"}},
      {"an artist folder renamed, a namesake arriving",
       [](const fs::path& music) {
         fs::rename(music / "Loxvix", music / "Loxvix D");
         NewRecording(music, "Loxvix/Stone/Loxvix - Broken.mp3", "Broken", "Stone", 1);
       },
       {{"Loxvix/Stone/Loxvix - ", "Loxvix D/Stone/Loxvix D - "}, {"Loxvix/Sand/Loxvix - ", "Loxvix D/Sand/Loxvix D - "}},
       "",
       "",
       "",
       false,
       {"Loxvix/Stone/Loxvix - Broken.mp3"}},
      {"two album folders swapping names",
       [](const fs::path& music) { Swap(music / "Loxvix/Stone", music / "Loxvix/Sand"); },
       {{"Loxvix/Stone/", "Loxvix/Sand/"}, {"Loxvix/Sand/", "Loxvix/Stone/"}}},
      {"two songs swapping names",
       [](const fs::path& music) {
         Swap(music / "Loxvix/Stone/Loxvix - Broken.mp3", music / "Loxvix/Stone/Loxvix - Night (Live).mp3");
       },
       {{"Loxvix/Stone/Loxvix - Broken.mp3", "Loxvix/Stone/Loxvix - Night (Live).mp3"},
        {"Loxvix/Stone/Loxvix - Night (Live).mp3", "Loxvix/Stone/Loxvix - Broken.mp3"}}},
      {"a song moved to another album, a new one taking its old name",
       [](const fs::path& music) {
         fs::rename(music / "Loxvix/Stone/Loxvix - Broken.mp3", music / "Loxvix/Sand/Loxvix - Broken.mp3");
         NewRecording(music, "Loxvix/Stone/Loxvix - Broken.mp3", "Broken", "Stone", 1);
       },
       {{"Loxvix/Stone/Loxvix - Broken.mp3", "Loxvix/Sand/Loxvix - Broken.mp3"}},
       "",
       "",
       "",
       false,
       {"Loxvix/Stone/Loxvix - Broken.mp3"}},
      // Two rows fit a file alike (its size and tag): none is guessed, the file gets a row of its own.
      {"one of two songs of one size and tag copied away, both originals removed",
       [](const fs::path& music) {
         fs::create_directory(music / "Loxvix/Best");
         fs::copy_file(music / "Loxvix/Stone/Loxvix - Intro.mp3", music / "Loxvix/Best/Loxvix - Intro.mp3");
         fs::remove(music / "Loxvix/Stone/Loxvix - Intro.mp3");
         fs::remove(music / "Loxvix/Sand/Loxvix - Intro.mp3");
       },
       {{"Loxvix/Stone/Loxvix - Intro.mp3", ""}, {"Loxvix/Sand/Loxvix - Intro.mp3", ""}},
       "",
       "",
       "~/Loxvix/Best/Loxvix - Intro.mp3 fits the tracks ",
       false,
       {"Loxvix/Best/Loxvix - Intro.mp3"},
       false,
       {},
       "",
       true},
      // Copied to another disk: each file is known by its size and tag, and
      // by its folder and name where two rows have one size and tag.
      {"the library copied to another disk, an album renamed on the way",
       [](const fs::path& music) {
         fs::copy(music, music.parent_path() / "Copy", fs::copy_options::recursive);
         fs::rename(music.parent_path() / "Copy/Loxvix/Stone", music.parent_path() / "Copy/Loxvix/Rock");
         fs::remove_all(music);
       },
       {{"Loxvix/Stone/", "Loxvix/Rock/"}},
       "",
       "",
       "",
       false,
       {},
       true,
       {},
       "Copy",
       true},
      // The record of a file made where no time of birth is known: a new
      // song of the deleted one's size and time in its inode is another song.
      {"a new song in a deleted song's inode, no time of birth recorded",
       [](const fs::path& music) {
         fs::remove(music / "Loxvix/Sand/Loxvix - Dune.mp3");
         test::WriteFile(music / "Loxvix/Sand/Loxvix - Oasis.mp3", MusicFile("Oasis", "Loxvix", "Sand", 1));
       },
       {{"Loxvix/Sand/Loxvix - Dune.mp3", ""}},
       "",
       "",
       "",
       false,
       {"Loxvix/Sand/Loxvix - Oasis.mp3"},
       true,
       [](const MaintenanceHouse& house, const fs::path& music) {
         struct stat oasis {};
         ASSERT_EQ(::stat((music / "Loxvix/Sand/Loxvix - Oasis.mp3").c_str(), &oasis), 0);
         db::Database db = house.OpenDatabase();
         db.ExecuteCommand(
             "UPDATE TrackFiles SET Born = 0, Inode = ?, Size = ?, Modified = ? WHERE ID = (SELECT ID FROM Tracks "
             "WHERE Title = 'Dune')",
             static_cast<std::int64_t>(oasis.st_ino), static_cast<std::int64_t>(oasis.st_size),
             static_cast<std::int64_t>(oasis.st_mtim.tv_sec) * 1000000000 + oasis.st_mtim.tv_nsec);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.mounts.empty() && !test::PrivateMountsAvailable()) {
      ::testing::Test::RecordProperty("skipped", std::string(c.name) + ": no mount namespace for this case");
      continue;
    }
    MaintenanceHouse house;
    const fs::path& home = house.Home();
    const fs::path music = home / (c.depth ? "Music/Disk1" : "Music");
    const std::string root_after = c.root_after.empty() ? "Music" : c.root_after;
    const fs::path music_after = home / root_after / (c.depth ? "Disk1" : "");
    std::vector<std::pair<std::string, std::string>> songs;  // file below the library folder: its bytes
    for (const char* song : kSongs) {
      const fs::path file(song);
      const std::string name = file.stem().string();
      const fs::path album = file.parent_path();
      songs.emplace_back(song, MusicFile(name.substr(name.find(" - ") + 3), album.parent_path().string(),
                                         album.filename().string(), name.ends_with("Night (Live)") ? 2 : 1));
    }
    if (c.intros) {
      // One recording (copies), one size, the same title and artist alone in their tags.
      songs.emplace_back("Loxvix/Stone/Loxvix - Intro.mp3", MusicFile("Intro", "Loxvix", "", 0, 4096, 'S'));
      songs.emplace_back("Loxvix/Sand/Loxvix - Intro.mp3", MusicFile("Intro", "Loxvix", "", 0, 4096, 'S'));
    }
    for (const auto& [file, bytes] : songs) house.Write(fs::relative(music / file, home).string(), bytes);
    Settings(house, "Music", c.settings);
    const ProgramResult first = house.Run();
    ASSERT_EQ(first.status, 0) << first.err;

    // Each file's row, its album and history as the first run left them, and
    // the user's own playlist of the songs but Nova's.
    std::map<std::string, std::string> track_of;   // file below the library folder: its row's ID
    std::map<std::string, std::string> album_of;   // artist/album: its row's ID
    std::map<std::string, std::string> recording;  // row's ID: its file's bytes
    std::vector<std::string> entries = {"CDJ Playlist V1.1"};
    std::vector<std::string> entry_files = {""};
    std::map<std::string, std::string> track_removal;  // file: the line that names its row's removal
    std::map<std::string, std::string> album_removal;  // album ID: the line that names its removal
    {
      db::Database db = house.OpenDatabase();
      db.ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID * 10");
      db::Statement rows = db.Prepare(
          "SELECT t.ID, t.SoundFile, a.ID, a.CDJID || ' ' || (t.Track - 1), t.Title, t.Artist, a.Title FROM Tracks t "
          "JOIN Albums a ON a.CDJID = t.CDJID ORDER BY t.ID");
      while (rows.Step()) {
        const std::string file = fs::relative(rows.GetText(1), music).string();
        track_of[file] = rows.GetText(0);
        album_of[fs::path(file).parent_path().string()] = rows.GetText(2);
        recording[rows.GetText(0)] = test::ReadFile(rows.GetText(1));
        track_removal[file] = "Removed the track \"" + rows.GetText(4) + "\" of " + rows.GetText(5) + ", album \"" +
                              rows.GetText(6) + "\" (" + ReplaceAll(rows.GetText(1), home.string(), "~") + ")";
        album_removal[rows.GetText(2)] = "Removed the album \"" + rows.GetText(6) + "\" of " + rows.GetText(5);
        if (file.starts_with("Nova")) continue;
        entries.push_back(rows.GetText(3));
        entry_files.push_back(file);
      }
    }
    ASSERT_EQ(track_of.size(), songs.size());
    house.Write("Lists/Mine.pla", Join(entries, "\n") + "\n");
    const std::set<FileIdentity> song_files = MusicFilesBelow(home);

    c.change(music);
    if (c.house_change) c.house_change(house, music);
    if (root_after != "Music") Settings(house, root_after, c.settings);
    // Each file kept keeps its row and history at its path now. An album
    // follows its files: a folder now takes the album whose files all came to
    // it, else the album of its names unless that album's files all went to
    // other folders, else a new one.
    Rows expected_tracks;
    std::map<std::string, std::set<std::string>> moved_to;   // album ID: the folders its files are in now
    std::map<std::string, std::set<std::string>> came_from;  // folder now: the album IDs of its files
    std::size_t removed = 0;
    std::set<std::string> removal_lines;  // each removal the next run names
    for (const auto& [file, id] : track_of) {
      const std::string now = Renamed(file, c.renames);
      if (now.empty()) {
        ++removed;
        removal_lines.insert(track_removal[file]);
        continue;
      }
      expected_tracks.push_back(id + "|" + std::to_string(std::stoi(id) * 10) + "|" + (music_after / now).string());
      const std::string album = album_of[fs::path(file).parent_path().string()];
      moved_to[album].insert(fs::path(now).parent_path().string());
      came_from[fs::path(now).parent_path().string()].insert(album);
    }
    std::sort(expected_tracks.begin(), expected_tracks.end(),
              [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    std::size_t added_files = 0;  // of the added, those that are files (not links)
    for (const std::string& file : c.added) {
      expected_tracks.push_back("new|0|" + (music_after / file).string());
      came_from[fs::path(file).parent_path().string()];
      if (!fs::is_symlink(music_after / file)) ++added_files;
    }
    std::map<std::string, std::string> album_now;  // folder now: its album's ID
    std::set<std::string> taken;
    for (const auto& [folder, albums] : came_from) {
      if (albums.size() == 1 && moved_to[*albums.begin()] == std::set<std::string>{folder}) {
        album_now[folder] = *albums.begin();
        taken.insert(*albums.begin());
      }
    }
    for (const auto& [folder, albums] : came_from) {
      if (album_now.contains(folder)) continue;
      std::string id = "new";
      if (const auto named = album_of.find(folder); named != album_of.end() && !taken.contains(named->second)) {
        const std::set<std::string>& files_in = moved_to[named->second];
        if (files_in.empty() || files_in.contains(folder)) id = named->second;
      }
      album_now[folder] = id;
    }
    Rows expected_albums;
    for (const auto& [folder, id] : album_now) expected_albums.push_back(id + "|" + folder);
    for (const auto& album : album_of) {
      const std::string row_start = album.second + "|";
      if (std::none_of(expected_albums.begin(), expected_albums.end(),
                       [&](const std::string& row) { return row.starts_with(row_start); })) {
        removal_lines.insert(album_removal[album.second]);
      }
    }
    std::sort(expected_albums.begin(), expected_albums.end(), [](const std::string& a, const std::string& b) {
      return std::make_pair(a.starts_with("new"), a) < std::make_pair(b.starts_with("new"), b);
    });
    // The rows of a query, "ID|...", the ID of a row added after the first run as "new".
    const auto rows = [&](const std::string& sql, std::size_t first_run_rows) {
      Rows found = house.Column(sql);
      for (std::string& row : found) {
        if (std::stoul(row) > first_run_rows) row = "new" + row.substr(row.find('|'));
      }
      return found;
    };
    for (int run = 1; run <= 2; ++run) {
      const std::size_t logged = house.HostLog().size();
      const ProgramResult again =
          c.mounts.empty() ? house.Run() : house.RunWithMounts(ReplaceAll(c.mounts, "~", music.string()));
      EXPECT_EQ(again.status, 0) << "run " << run << ": " << again.err;
      // One row a file, with its history; the files where their rows say, each the recording its row had.
      EXPECT_EQ(rows("SELECT ID || '|' || TimesPlayed || '|' || SoundFile FROM Tracks ORDER BY ID", track_of.size()),
                expected_tracks)
          << "run " << run;
      for (const std::string& row : expected_tracks) {
        const std::string file = row.substr(row.rfind('|') + 1);
        EXPECT_TRUE(fs::is_regular_file(file)) << row;
        const std::string id = row.substr(0, row.find('|'));
        if (id != "new" && fs::is_regular_file(file)) {
          EXPECT_TRUE(test::ReadFile(file) == recording[id]) << row << ": not the recording its row had";
        }
      }
      EXPECT_EQ(rows("SELECT ID || '|' || Artist || '/' || Title FROM Albums ORDER BY ID", album_of.size()),
                expected_albums)
          << "run " << run;
      // Each entry of the user's playlist still names its song, where the song is.
      Rows expected_entries = {entries.front()};
      for (std::size_t e = 1; e < entries.size(); ++e) {
        if (Renamed(entry_files[e], c.renames).empty()) continue;
        const Rows entry = house.Column(
            "SELECT a.CDJID || ' ' || (t.Track - 1) FROM Tracks t JOIN Albums a ON "
            "a.CDJID = t.CDJID WHERE t.ID = " +
            track_of[entry_files[e]]);
        expected_entries.push_back(entry.empty() ? "(the row of " + entry_files[e] + ", gone)" : entry.front());
      }
      EXPECT_EQ(test::SplitLines(test::ReadFile(home / "Lists/Mine.pla")), expected_entries) << "run " << run;
      // No song is lost.
      EXPECT_EQ(MusicFilesBelow(home).size(), song_files.size() - removed + added_files) << "run " << run;
      // A line for every removal, once.
      std::set<std::string> removals;
      for (const std::string& line : house.HostLogSince(logged, "\tRemoved ")) removals.insert(line.substr(line.find('\t') + 1));
      EXPECT_EQ(removals, run == 1 ? removal_lines : std::set<std::string>{}) << "run " << run;
      if (!c.line.empty() && (run == 1 || c.line_each_run)) {
        const Rows log = house.HostLog();
        const auto said = std::count_if(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end(),
                                        [&](const std::string& line) {
                                          return ReplaceAll(line, music.string(), "~").find(c.line) != std::string::npos;
                                        });
        EXPECT_EQ(said, 1) << "run " << run << ": " << c.line;
      }
    }
    // The tags written from the library name each file's own artist, whatever else reaches it.
    Settings(house, root_after, "Reconcile=0\nID3Write=1\n");
    const ProgramResult tags =
        c.mounts.empty() ? house.Run() : house.RunWithMounts(ReplaceAll(c.mounts, "~", music.string()));
    EXPECT_EQ(tags.status, 0) << tags.err;
    for (const std::string& row : expected_tracks) {
      const fs::path file = row.substr(row.rfind('|') + 1);
      const std::string bytes = test::ReadFile(file);
      if (bytes.size() < 128) {
        ADD_FAILURE() << file << " holds no tag";
        continue;
      }
      const std::string artist = bytes.substr(bytes.size() - 128 + 33, 30);
      EXPECT_EQ(artist.substr(0, artist.find('\0')), file.parent_path().parent_path().filename().string()) << file;
    }
  }
}

}  // namespace
}  // namespace kvo
