/*
 * Checks how the drive at the head of a path is found and swapped, then how the MakeRemote mode
 * applies that to stored covers, tracks and playlists. The fixture seeds a library for each test;
 * a test runs the mode with a few settings lines and reads the columns back. A setting lends only
 * its drive, while the rest of a stored path stays. Rows are seeded once per test, so a second run
 * in the same test starts from what the first one left.
 */
#include "maintenance/playlists/remote_paths.h"

#include <gtest/gtest.h>

#include "library_rig.h"

namespace kvo::maintenance {
namespace {

using testing::LibraryRig;
using testing::TestSteps;

TEST(RemotePaths, DriveOfAPath) {
  const struct {
    const char* path;
    const char* drive;
  } cases[] = {
      {"/m/Music", "/m"},
      {"/srv/music/x.mp3", "/srv"},
      {"//srv/covers/", "//srv/covers"},
      {"//server/share/Music/x.mp3", "//server/share"},
      {"\\\\server\\share\\Music\\x.mp3", "\\\\server\\share"},
      {"//nas/music", ""},  // no separator after the share
      {"//nas", ""},
      {"/x.mp3", ""},
      {"/", ""},
      {"", ""},
      {"x.mp3", ""},
      {"D:\\Music\\x.mp3", "D:"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetDrive(c.path), c.drive) << c.path;

  // The drive that GetDrive finds is what gets exchanged: "//old/pics/X.jpg" loses "//old/pics"
  // and becomes "/e/X.jpg". A path without a drive, such as "X.jpg", comes back unchanged.
  const struct {
    const char* drive;
    const char* path;
    const char* rewritten;
  } replaced[] = {
      {"/m", "/c/Music/A/B/A - T.mp3", "/m/Music/A/B/A - T.mp3"},
      {"//srv/covers", "/d/Covers/X.jpg", "//srv/covers/Covers/X.jpg"},
      {"/e", "//old/pics/X.jpg", "/e/X.jpg"},
      {"/m", "X.jpg", "X.jpg"},
      {"/new", "/mnt/music/mnt/x.mp3", "/new/music/mnt/x.mp3"},  // only the leading drive
  };
  for (const auto& c : replaced) EXPECT_EQ(ReplaceDrive(c.drive, c.path), c.rewritten) << c.path;
}

class MakeRemoteTest : public ::testing::Test {
 protected:
  MakeRemoteTest() {
    // The playlist types include near misses: "pla" and "M3U" follow their settings, while ".pla"
    // and "xyz" belong to neither and must stay.
    rig_.Db().ExecuteScript(
        "INSERT INTO Albums (CDJID, ImageFile) VALUES ('1', '/d/Covers/X.jpg'), ('2', '//old/pics/Y.jpg'),"
        " ('3', NULL), ('4', ''), ('5', 'Z.jpg');"
        "INSERT INTO Tracks (CDJID, SoundFile) VALUES ('1', '/c/Music/A/B/A - T.mp3'), ('1', NULL);"
        "INSERT INTO Playlists (FilePath, Type) VALUES ('/c/Lists/', 'pla'), ('/c/Lists/', '.pla'),"
        " ('/c/M3u/', 'M3U'), ('/c/Other/', 'xyz');");
  }
  std::vector<std::string> Column(const std::string& sql) {
    db::Database db = rig_.Db();
    db::Statement read = db.Prepare(sql);
    // A null is turned into the word "null" so that album 3 (no value) can be told from album 4
    // (an empty string).
    std::vector<std::string> values;
    while (read.Step()) values.push_back(read.IsNull(0) ? "null" : read.GetText(0));
    return values;
  }
  std::vector<std::string> Covers() { return Column("SELECT ImageFile FROM Albums ORDER BY ID"); }
  std::vector<std::string> Tracks() { return Column("SELECT SoundFile FROM Tracks ORDER BY ID"); }
  std::vector<std::string> Lists() { return Column("SELECT FilePath FROM Playlists ORDER BY ID"); }

  LibraryRig rig_;
};

TEST_F(MakeRemoteTest, EveryStoredPathMovesToItsFoldersDrive) {
  const RunOutcome outcome = rig_.Run(
      "MakeRemote=1\nLibraryRoot=/m/Music\nAlbumCoverFolder=//srv/covers\n"
      "PlayListPath=/p/Lists\nPlayListPath2=//nas/m3u/\n");
  EXPECT_EQ(outcome.result, RunResult::kFinished) << outcome.reason;
  // "//srv/covers" is a drive as a whole, so "/d/Covers/X.jpg" keeps its own "Covers" folder
  // behind it.
  EXPECT_EQ(Covers(), (std::vector<std::string>{"//srv/covers/Covers/X.jpg", "//srv/covers/Y.jpg", "null", "", "Z.jpg"}));
  EXPECT_EQ(Tracks(), (std::vector<std::string>{"/m/Music/A/B/A - T.mp3", "null"}));
  EXPECT_EQ(Lists(), (std::vector<std::string>{"/p/Lists/", "/c/Lists/", "//nas/m3u/M3u/", "/c/Other/"}));
  EXPECT_EQ(rig_.item, "4. M3u Playlists");
  EXPECT_TRUE(rig_.LogLines().empty());
}

TEST_F(MakeRemoteTest, SettingsWithoutADriveSkipTheirStep) {
  // Empty cover and .m3u folders, a library root on a share without a further
  // separator: covers, tracks and .m3u playlists stay, the .pla ones still move.
  EXPECT_EQ(rig_.Run("MakeRemote=1\nLibraryRoot=//nas/music\nPlayListPath=/p/Lists\nPlayListPath2=\n").result,
            RunResult::kFinished);
  EXPECT_EQ(Covers(), (std::vector<std::string>{"/d/Covers/X.jpg", "//old/pics/Y.jpg", "null", "", "Z.jpg"}));
  EXPECT_EQ(Tracks(), (std::vector<std::string>{"/c/Music/A/B/A - T.mp3", "null"}));
  EXPECT_EQ(Lists()[0], "/p/Lists/");
  EXPECT_EQ(Lists()[2], "/c/M3u/");
}

TEST_F(MakeRemoteTest, AbortAndFailureEndTheMode) {
  // The flag is set inside the step, just before the real MakeRemote starts, so the unchanged
  // track shows that the mode looks at it before writing.
  rig_.Run("MakeRemote=1\nLibraryRoot=/m/Music\n", [](TestSteps& steps) {
    steps.Replace("MakeRemote", [](LibraryForm& f, PhaseState&) {
      f.Abort().Set();
      MakeRemote(f);
    });
  });
  EXPECT_EQ(Tracks()[0], "/c/Music/A/B/A - T.mp3");

  // Without the table the playlist step fails. The run still counts as finished and leaves one log
  // line; the track moved this time, so the earlier abort did not carry over.
  rig_.Db().ExecuteScript("DROP TABLE Playlists");
  EXPECT_EQ(rig_.Run("MakeRemote=1\nLibraryRoot=/m/Music\nPlayListPath=/p/Lists\n").result, RunResult::kFinished);
  EXPECT_EQ(Tracks()[0], "/m/Music/A/B/A - T.mp3") << "steps before the failure stay done";
  EXPECT_EQ(rig_.LogLines(), std::vector<std::string>{"kvoMusic\tMakeRemote"});
}

}  // namespace
}  // namespace kvo::maintenance
