// The PlaToM3u and M3uToPla modes on real playlist folders and library.

#include "maintenance/playlists/pla_to_m3u.h"

#include <gtest/gtest.h>

#include "playlist_rig.h"
#include "support/file_size_limit.h"

namespace kvo::maintenance {
namespace {

class PlaToM3uTest : public testing::PlaylistRig {
 protected:
  PlaToM3uTest() {
    Sql("INSERT INTO Tracks (CDJID, Track, Title, Artist, Minutes, Seconds, SoundFile) VALUES"
        " ('AB', 1, 'Intro', 'Käthe', 3, 0, '/music/AB/01.mp3'), ('AB', 2, 'Short', 'Käthe', 0, 45, '/music/AB/02.mp3'),"
        " ('AB', 3, 'Unknown', 'Käthe', NULL, NULL, '/music/AB/03.mp3'), ('AB', 4, 'Long', 'Käthe', 3, 45, '/music/AB/04.mp3'),"
        " ('CD', 2, 'Endless', 'Zed', 600, 0, '/music/CD/02.mp3');");
  }
};

// "AB x" gives the Type mismatch line. "CD 1" is track 2, whose 600 minutes make 36000 seconds,
// the Overflow line. "AB 9" asks for a track 10 that no row has and adds no line.
TEST_F(PlaToM3uTest, ConvertsEveryPlaFileWithTheLibrarysTracks) {
  const std::string h = "CDJ Playlist V1.1\n";
  Write("Lists/Rock.PLA", h + "AB 0\nAB -1\nAB 9\nAB 1 extra\nAB  1\nAB x\nAB 3\nCD 1\n");
  Write("Lists/my.playlist.pla", h + "ab 1\n");
  Write("Lists/header.pla", h);
  Write("Lists/empty.pla", "");
  Write("Lists/notes.txt", h + "AB 0\n");
  Write("M3u/header.m3u", "from an earlier run\n");
  const RunOutcome outcome = Run("PlaToM3u=1\n");
  EXPECT_EQ(outcome.result, RunResult::kFinishedWithErrors) << outcome.reason;
  const auto files = Files("M3u");
  EXPECT_EQ(files, Golden("pla_to_m3u", files));
  EXPECT_EQ(Log(), (std::vector<std::string>{"PlaToM3u Line 40 Type mismatch",
                                             "WriteM3uTrack cdjid=CD, tracknum=2 Overflow Line 10 Overflow"}));
}

TEST_F(PlaToM3uTest, APlaylistThatCannotBeWrittenWholeLeavesTheOldOneAndIsLogged) {
  Write("Lists/Rock.pla", "CDJ Playlist V1.1\nAB -1\nAB -1\nAB -1\nAB -1\n");
  const std::string old_m3u = "#EXTM3U\n#EXTINF:180,Käthe - Intro\n/music/AB/01.mp3\n";
  // 180 is 3 minutes 0 seconds. These three lines are also how the new playlist begins, which the
  // last check builds on.
  Write("M3u/Rock.m3u", old_m3u);
  {
    // The limit lasts only for this block, so the second run can write its up to 16 entries, four
    // albums of four tracks.
    const test::WithFileSizeLimit full_disk(300);  // the new playlist needs more
    EXPECT_EQ(Run("PlaToM3u=1\n").result, RunResult::kFinishedWithErrors);
  }
  EXPECT_EQ(Files("M3u"), (std::map<std::string, std::string>{{"Rock.m3u", old_m3u}})) << "nothing half-written beside it";
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "cannot write " + (folder_.Path() / "M3u/Rock.m3u").string() + ": File too large");

  // With room, the same run replaces it.
  EXPECT_EQ(Run("PlaToM3u=1\n").result, RunResult::kFinished);
  const std::string written = Read("M3u/Rock.m3u");
  EXPECT_TRUE(written.starts_with(old_m3u) && written.size() > 300) << written;
}

// Only the last ".pla" is exchanged, in any letter case, so "a.pla.pla" keeps its first one. A
// name without the dot stays as it is.
TEST_F(PlaToM3uTest, NamesOfTheM3uTwin) {
  const struct {
    const char* pla;
    const char* m3u;
  } cases[] = {{"Rock.pla", "Rock.m3u"}, {"Rock.PLA", "Rock.m3u"}, {"my.playlist.pla", "my.playlist.m3u"}, {"a.pla.pla", "a.pla.m3u"}, {"pla", "pla"}};
  for (const auto& c : cases) EXPECT_EQ(M3uFileName(c.pla), c.m3u);
}

TEST_F(PlaToM3uTest, AMissingFolderEndsTheModeAndM3uToPlaConvertsNothing) {
  std::filesystem::remove_all(folder_.Path() / "Lists");
  Run("PlaToM3u=1\n");
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "the folder " + (folder_.Path() / "Lists").string() +
                        " that PlayListPath names does not exist: no playlist was converted");

  Write("Lists/Rock.pla", "CDJ Playlist V1.1\nAB 0\n");
  EXPECT_EQ(Run("M3uToPla=1\n").result, RunResult::kFinished);
  // The log goes on from run to run, so the one line here is still that of the missing folder.
  EXPECT_EQ(Log().size(), 1u) << "M3uToPla logs nothing";
  EXPECT_TRUE(Files("M3u").empty());
  EXPECT_EQ(Read("Lists/Rock.pla"), "CDJ Playlist V1.1\nAB 0\n");
}

}  // namespace
}  // namespace kvo::maintenance
