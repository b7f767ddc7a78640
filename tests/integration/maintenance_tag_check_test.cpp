// The real kvoMusicManagement's tag check giving a file the name its tag's
// title or the bracket rule asks for while that name is taken: by a link to
// the file itself, by a copy, by a second hard link. No song is lost, every
// rename and delete is named in the host log, the file keeps its row and
// history, and the summary counts music files apart from playlist files.
// Then a run that removes albums and tracks names each of them.

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr const char* kAlbum = "Music/The Koumcands/Stone";

void Settings(const MaintenanceHouse& house) {
  const fs::path& home = house.Home();
  fs::create_directories(home / "Lists");
  fs::create_directories(home / "M3u");
  house.Settings("Reconcile=1\nLibraryRoot=" + (home / "Music").string() + "\nPlayListPath=" +
                 (home / "Lists").string() + "\nPlayListPath2=" + (home / "M3u").string() + "\n");
}

// The album folder's entries: a file as "file <its tag's title>", a link as "link <its target>".
std::map<std::string, std::string> AlbumEntries(const MaintenanceHouse& house) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(house.Home() / kAlbum)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      entries[name] = "link " + fs::read_symlink(entry.path()).string();
    } else {
      const std::string bytes = test::ReadFile(entry.path());
      const std::string title = bytes.size() > 128 ? bytes.substr(bytes.size() - 125, 30) : "";
      entries[name] = "file " + title.substr(0, title.find('\0'));
    }
  }
  return entries;
}

// Each track as "ID|TimesPlayed|file name", in ID order.
Rows Tracks(const MaintenanceHouse& house) {
  Rows rows = house.Column("SELECT ID || '|' || TimesPlayed || '|' || SoundFile FROM Tracks ORDER BY ID");
  for (std::string& row : rows) row = ReplaceAll(row, (house.Home() / kAlbum).string() + "/", "");
  return rows;
}

TEST(MaintenanceTagCheck, ANameTakenByTheSameFileOrACopyLosesNoSong) {
  const std::string album = std::string("~/") + kAlbum + "/";
  const struct Case {
    const char* name;
    std::function<void(const fs::path& album)> change;  // after the first run
    std::map<std::string, std::string> entries;         // the album folder after the next
    Rows rows;                                          // "ID|TimesPlayed|file"
    Rows lines;                                         // the host log's lines of the tag check
    std::string files;                                  // the summary's count of music files
  } cases[] = {
      {"a link under the tag's name",
       [](const fs::path& album) {
         fs::rename(album / "The Koumcands - Broken.mp3", album / "The Koumcands - track01.mp3");
         fs::create_symlink("The Koumcands - track01.mp3", album / "The Koumcands - Broken.mp3");
       },
       {{"The Koumcands - Broken.mp3", "file Broken"}, {"The Koumcands - Night (Live).mp3", "file Night (Live)"}},
       {"1|10|The Koumcands - Broken.mp3", "2|20|The Koumcands - Night (Live).mp3"},
       {"kvoMusic\tVerify ID3: renamed " + album + "The Koumcands - track01.mp3 to The Koumcands - Broken.mp3 in "
                                                   "place of a link to it"},
       "music files: 0 copied, 1 renamed, 0 deleted"},
      {"the bracket rule, the parenthesised name a link",
       [](const fs::path& album) {
         fs::rename(album / "The Koumcands - Night (Live).mp3", album / "The Koumcands - Night [Live].mp3");
         fs::create_symlink("The Koumcands - Night [Live].mp3", album / "The Koumcands - Night (Live).mp3");
       },
       {{"The Koumcands - Broken.mp3", "file Broken"}, {"The Koumcands - Night (Live).mp3", "file Night (Live)"}},
       {"1|10|The Koumcands - Broken.mp3", "2|20|The Koumcands - Night (Live).mp3"},
       {"kvoMusic\tVerify ID3: renamed " + album + "The Koumcands - Night [Live].mp3 to The Koumcands - Night "
                                                   "(Live).mp3 in place of a link to it"},
       "music files: 0 copied, 1 renamed, 0 deleted"},
      {"a copy under the tag's name",
       [](const fs::path& album) {
         fs::copy_file(album / "The Koumcands - Broken.mp3", album / "The Koumcands - track01.mp3");
       },
       {{"The Koumcands - Broken.mp3", "file Broken"}, {"The Koumcands - Night (Live).mp3", "file Night (Live)"}},
       {"1|10|The Koumcands - Broken.mp3", "2|20|The Koumcands - Night (Live).mp3"},
       {"kvoMusic\tVerify ID3: deleted " + album + "The Koumcands - track01.mp3, a copy of " + album +
        "The Koumcands - Broken.mp3"},
       "music files: 0 copied, 0 renamed, 1 deleted"},
      {"a second hard link under another name",
       [](const fs::path& album) {
         fs::create_hard_link(album / "The Koumcands - Broken.mp3", album / "The Koumcands - track01.mp3");
       },
       {{"The Koumcands - Broken.mp3", "file Broken"},
        {"The Koumcands - Night (Live).mp3", "file Night (Live)"},
        {"The Koumcands - track01.mp3", "file Broken"}},
       {"1|10|The Koumcands - Broken.mp3", "2|20|The Koumcands - Night (Live).mp3", "3|0|The Koumcands - track01.mp3"},
       {"kvoMusic\tVerify ID3: " + album + "The Koumcands - track01.mp3 keeps its name: " + album +
        "The Koumcands - Broken.mp3 is the same file by another name"},
       "music files: 0 copied, 0 renamed, 0 deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenanceHouse house;
    house.Write(std::string(kAlbum) + "/The Koumcands - Broken.mp3", MusicFile("Broken", "The Koumcands", "Stone", 1));
    house.Write(std::string(kAlbum) + "/The Koumcands - Night (Live).mp3",
                MusicFile("Night (Live)", "The Koumcands", "Stone", 2, 5000));
    Settings(house);
    const ProgramResult first = house.Run();
    ASSERT_EQ(first.status, 0) << first.err;
    house.OpenDatabase().ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID * 10");
    ASSERT_EQ(Tracks(house), (Rows{"1|10|The Koumcands - Broken.mp3", "2|20|The Koumcands - Night (Live).mp3"}));

    c.change(house.Home() / kAlbum);
    for (int run = 1; run <= 2; ++run) {
      const std::size_t logged = house.HostLog().size();
      const ProgramResult again = house.Run();
      EXPECT_EQ(again.status, 0) << "run " << run << ": " << again.err;
      EXPECT_EQ(AlbumEntries(house), c.entries) << "run " << run;
      EXPECT_EQ(Tracks(house), c.rows) << "run " << run;
      const Rows lines = house.HostLogSince(logged, "Verify ID3: ");
      if (run == 1) {
        EXPECT_EQ(lines, c.lines);
        EXPECT_NE(again.out.find(c.files + "; playlist files: 0 deleted;"), std::string::npos) << again.out;
      } else if (c.entries.size() == 2) {
        EXPECT_EQ(lines, Rows{}) << "the second run has nothing to rename";
      }
    }
  }
}

TEST(MaintenanceTagCheck, EveryAlbumAndTrackARunRemovesIsNamed) {
  MaintenanceHouse house;
  house.Write(std::string(kAlbum) + "/The Koumcands - Broken.mp3", MusicFile("Broken", "The Koumcands", "Stone", 1));
  house.Write(std::string(kAlbum) + "/The Koumcands - Dust.mp3", MusicFile("Dust", "The Koumcands", "Stone", 2));
  house.Write("Music/Nova/Gold/Nova - Sunrise.mp3", MusicFile("Sunrise", "Nova", "Gold", 1));
  Settings(house);
  ASSERT_EQ(house.Run().status, 0);
  ASSERT_EQ(house.Column("SELECT COUNT(*) FROM Tracks"), Rows{"3"});
  ASSERT_TRUE(fs::exists(house.Home() / "Lists/Nova.pla"));

  fs::remove(house.Home() / kAlbum / "The Koumcands - Dust.mp3");
  fs::remove_all(house.Home() / "Music/Nova");
  const std::size_t logged = house.HostLog().size();
  const ProgramResult run = house.Run();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(house.HostLogSince(logged, "\tRemoved "),
            (Rows{"kvoMusic\tRemoved the track \"Sunrise\" of Nova, album \"Gold\" (~/Music/Nova/Gold/Nova - "
                  "Sunrise.mp3)",
                  "kvoMusic\tRemoved the track \"Dust\" of The Koumcands, album \"Stone\" (~/" + std::string(kAlbum) +
                      "/The Koumcands - Dust.mp3)",
                  "kvoMusic\tRemoved the album \"Gold\" of Nova"}));
  // The generated playlist of the artist who is gone goes too, named, and counted apart from music files.
  EXPECT_FALSE(fs::exists(house.Home() / "Lists/Nova.pla"));
  EXPECT_EQ(house.HostLogSince(logged, "Nova.pla"),
            Rows{"kvoMusic\tPlaylist Nova.pla deleted because it is no longer generated"});
  EXPECT_EQ(house.HostLogSince(logged, "Summary: "),
            Rows{"kvoMusic\tSummary: albums: 0 added, 1 removed, 0 renamed; tracks: 0 added, 2 removed, 0 renamed; "
                 "music files: 0 copied, 0 renamed, 0 deleted; playlist files: 1 deleted; tags: 0 written"});
}

}  // namespace
}  // namespace kvo
