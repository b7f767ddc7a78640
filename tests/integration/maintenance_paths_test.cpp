// The real kvoMusicManagement reconciling a library that is reached by
// another path than the last run's: moved, copied with the old copy kept,
// through a symbolic link or from one to its target, moved to the tail of
// its old path, renamed in letter case, or with a subfolder of a
// LibraryDepthOption library gone. After each, the library keeps one row per
// file under its folders, and a file that is the same keeps its row's ID and
// history.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/text.h"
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
      {"moved to the tail of its old path", "<tail>", "Music",
       [&](const fs::path& home) { fs::rename(home / tail(home), home / "Music"); }},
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
      const std::string root = c.mounted && file.starts_with("Disk1") ? first_root : c.second_root;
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
      if (!c.mounted) {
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

}  // namespace
}  // namespace kvo

namespace kvo {
namespace {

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

}  // namespace
}  // namespace kvo
