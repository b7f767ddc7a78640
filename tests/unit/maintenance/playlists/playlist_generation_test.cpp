// Generation of the genre and artist playlists (phase 9) in a run on a real
// library database.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "maintenance/playlists/generated_playlists.h"
#include "maintenance/playlists/playlist_generation.h"
#include "playlist_rig.h"

namespace kvo::maintenance {
namespace {

using testing::TestSteps;

using FileMap = std::map<std::string, std::string>;
// Seeds the Spinner, Albums and Tracks tables, runs the maintenance with playlist settings, and
// compares what comes out: the text of the .pla files, the Playlists rows and the log. A genre
// reaches a track through the Spinner rows of its artist, and an entry is the CDJID with the track
// number less 1, or -1 for a whole album. Some tests put their own function in the place of a
// named step, to stop the run at a chosen point. Expected files begin with the header line held
// here.
const std::string h = "CDJ Playlist V1.1\n";

class PlaylistGenerationTest : public testing::PlaylistRig {
 protected:
  // The Playlists rows: Filename, Type, AutoGenre, AutoArtist, DeviceCode, Browser, FilePath is the .pla folder.
  std::vector<std::string> PlaylistRows() {
    // The database is opened anew, so the rows are read as the run stored them and not through
    // anything the run kept in memory.
    db::Database db = db::Database::Open(DatabasePath());
    db::Statement rows = db.Prepare(
        "SELECT Filename, Type, AutoGenre, AutoArtist, DeviceCode, Browser, Device, FilePath FROM Playlists ORDER BY ID");
    std::vector<std::string> result;
    while (rows.Step()) {
      EXPECT_EQ(rows.GetText(7), Lists());
      // A row reads like "Blues .pla g1 a0 [] b0 d0". The blank between Filename and Type keeps a
      // Type of "pla" apart from ".pla", which the rules test needs.
      result.push_back(rows.GetText(0) + " " + rows.GetText(1) + " g" + rows.GetText(2) + " a" + rows.GetText(3) +
                       " [" + rows.GetText(4) + "] b" + rows.GetText(5) + " d" + rows.GetText(6));
    }
    return result;
  }
};

// One Spinner row, for Song 1, is enough to give the genre to all 25 tracks of Muddy.
TEST_F(PlaylistGenerationTest, AGenreSplitAcrossContinuationFilesInSeededRandomOrder) {
  std::string tracks;
  for (int i = 1; i <= 25; ++i) {
    // Songs 1 to 12 are tracks 1 to 12 of MU1; songs 13 to 25 start again at 1 on MU2, so song 25
    // is its track 13.
    tracks += std::string(i == 1 ? "" : ",") + "('" + (i <= 12 ? "MU1" : "MU2") + "', " + std::to_string(i <= 12 ? i : i - 12) +
              ", 'Song " + std::to_string(i) + "', 'Muddy')";
  }
  Sql("INSERT INTO Spinner (Artist, Genre, Song) VALUES ('Muddy', 'Blues', 'Song 1');"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES " +
      tracks + ";");
  // A fixed seed makes the shuffle repeat itself; without it the files could not be compared with
  // a stored result.
  random_seed_ = 7;
  const RunOutcome outcome = Run("PlaylistsOnly=1\nRandomizePlaylist=1\nMaxPlaylistLength=10\nArtistPlaylist=0\n");
  EXPECT_EQ(outcome.result, RunResult::kFinished) << outcome.reason;
  const FileMap files = Files("Lists");
  EXPECT_EQ(files, Golden("genre_split", files));
  // Every track once, in files of 10, 10 and 5 entries.
  std::vector<std::string> entries;
  for (const auto& [name, text] : files) {
    const std::vector<std::string> lines = test::SplitLines(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "CDJ Playlist V1.1");
    entries.insert(entries.end(), lines.begin() + 1, lines.end());
  }
  std::sort(entries.begin(), entries.end());
  // In a sorted list equal entries stand side by side, so finding no such pair means no entry is
  // there twice. With the count of 25 below, no track is missing either.
  EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end());
  EXPECT_EQ(entries.size(), 25u);
  // The header and the 5 entries left after two files of 10.
  EXPECT_EQ(test::SplitLines(files.at("Blues002.pla")).size(), 6u);
  EXPECT_EQ(PlaylistRows(), (std::vector<std::string>{"Blues .pla g1 a0 [] b0 d0", "Blues001 .pla g1 a0 [] b0 d0",
                                                      "Blues002 .pla g1 a0 [] b0 d0"}));
  EXPECT_TRUE(Log().empty());
}

// Each artist stands for one rule. The two spellings of Rock & Roll meet in one file, and "muddy"
// counts as Muddy. NoGenre gets no file, since the first of its rows has no genre and the later
// Pop does not fill in. Excl is excluded with both its tracks, and Nobody has no Spinner row. The
// Blues row that is already in Playlists must be taken over, not doubled.
TEST_F(PlaylistGenerationTest, GenrePlaylistRules) {
  Sql("INSERT INTO Spinner (Artist, Genre, Song, Exclude) VALUES"
      " ('Muddy', 'Blues', 'M1', 0), ('Elvis', 'Rock & Roll', 'E1', 0), ('Chuck', 'Rock&Roll', 'C1', 0),"
      " ('NoGenre', NULL, 'N1', 0), ('NoGenre', 'Pop', 'N2', 0), ('Excl', 'Pop', 'X1', 1), ('Zero', 'Jazz', 'Z1', 0);"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES"
      " ('MU', 1, 'M1', 'Muddy'), ('MU', 2, 'M2', 'muddy'), ('EL', 1, 'E1', 'Elvis'), ('CH', 1, 'C1', 'Chuck'),"
      " ('NG', 1, 'N1', 'NoGenre'), ('EX', 1, 'X1', 'Excl'), ('EX', 2, 'X2', 'Excl'),"
      " ('ZE', 0, 'Z0', 'Zero'), ('ZE', 2, 'Z2', 'Zero'), ('NB', 1, 'B1', 'Nobody');"
      "INSERT INTO Playlists (FilePath, Filename, Type, DeviceCode, Browser, Device, AutoGenre, AutoArtist)"
      " VALUES ('" +
      Lists() + "', 'Blues', 'pla', 'Q5', 1, 1, 0, 0);");
  Run("PlaylistsOnly=1\nArtistPlaylist=0\n");
  // EL stands before CH although CH sorts first: across artists the entries do not go by CDJID.
  // Track 2 of ZE becomes "ZE 1", while its track 0 would become the whole-album entry -1 and is
  // left out.
  EXPECT_EQ(Files("Lists"), (FileMap{{"Blues.pla", h + "MU 0\nMU 1\n"},
                                     {"RockAndRoll.pla", h + "EL 0\nCH 0\n"},
                                     {"Jazz.pla", h + "ZE 1\n"}}));
  // The earlier Blues row keeps its Type, device code, browser and device; only its AutoGenre goes
  // from 0 to 1.
  EXPECT_EQ(PlaylistRows(), (std::vector<std::string>{"Blues pla g1 a0 [Q5] b1 d1", "Jazz .pla g1 a0 [] b0 d0",
                                                      "RockAndRoll .pla g1 a0 [] b0 d0"}));
  EXPECT_EQ(Log(), std::vector<std::string>{"Generate New Playlists: track 0 of ZE left out because its number is not above 0"});
}

TEST_F(PlaylistGenerationTest, TheFirstDownloadRowOfAnArtistsFirstTrackDecidesWhetherTheArtistIsLeftOut) {
  // Song and artist match without letter case; a later row of the same song
  // and artist, or an excluded row of another song, does not count.
  Sql("INSERT INTO Spinner (Artist, Genre, Song, Exclude) VALUES"
      " ('Twice', 'Pop', 't1', 0), ('TWICE', 'Pop', 'T1', 1), ('Once', 'Soul', 'O1', 1), ('once', 'Soul', 'o1', 0),"
      " ('Later', 'Funk', 'L2', 1), ('Later', 'Funk', 'L1', 0);"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES"
      " ('TW', 1, 'T1', 'twice'), ('ON', 1, 'o1', 'Once'), ('LA', 1, 'L1', 'Later'), ('LA', 2, 'L2', 'Later');");
  Run("PlaylistsOnly=1\nArtistPlaylist=0\n");
  // Twice stays, because the first row for T1 is not excluded. Once goes, because the first row
  // for O1 is, so there is no Soul.pla. Later stays with both tracks: its excluded row names L2,
  // but its first track is L1.
  EXPECT_EQ(Files("Lists"), (FileMap{{"Pop.pla", h + "TW 0\n"}, {"Funk.pla", h + "LA 0\nLA 1\n"}}));
}

// In the by-track case the threshold of 3 is inclusive: Perf with exactly 3 tracks gets a
// playlist, Small with 2 does not. The playlist length of 2 splits Big's five tracks into 2, 2 and
// 1, but leaves its three album entries in one file. BG3 is listed by album although it has no
// tracks.
TEST_F(PlaylistGenerationTest, ArtistPlaylistsByAlbumAndByTrackWithTheThreshold) {
  Sql("INSERT INTO Spinner (Artist, Genre, Song) VALUES ('Big', 'Rock', 'b1'), ('Small', 'Pop', 's1'), ('Perf', 'Folk', 'p1');"
      "INSERT INTO Albums (CDJID, Artist) VALUES ('BG1', 'Big'), ('SM1', 'Small'), ('BG2', 'Big'), ('CO1', 'Collective'),"
      " ('BG3', 'Big');"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES"
      " ('BG1', 1, 'b1', 'Big'), ('BG1', 2, 'b2', 'Big'), ('BG1', 3, 'b3', 'Big'), ('BG2', 1, 'b4', 'Big'),"
      " ('BG2', 2, 'b5', 'Big'), ('SM1', 1, 's1', 'Small'), ('SM1', 2, 's2', 'Small'),"
      " ('CO1', 1, 'p1', 'Perf'), ('CO1', 2, 'p2', 'Perf'), ('CO1', 3, 'p3', 'Perf');");
  const struct {
    const char* name;
    std::string settings;
    FileMap files;
    std::vector<std::string> rows;
  } cases[] = {
      {"by album: never split; an album credited to nobody in Tracks gives nothing", "PlaylistByAlbumOption=1\n", {{"Big.pla", h + "BG1 -1\nBG2 -1\nBG3 -1\n"}}, {"Big .pla g0 a1 [] b0 d0"}},
      {"by track: split at the playlist length", "PlaylistByAlbumOption=0\n", {{"Big.pla", h + "BG1 0\nBG1 1\n"}, {"Big001.pla", h + "BG1 2\nBG2 0\n"}, {"Big002.pla", h + "BG2 1\n"}, {"Perf.pla", h + "CO1 0\nCO1 1\n"}, {"Perf001.pla", h + "CO1 2\n"}}, {"Big .pla g0 a1 [] b0 d0", "Big001 .pla g0 a1 [] b0 d0", "Big002 .pla g0 a1 [] b0 d0", "Perf .pla g0 a1 [] b0 d0", "Perf001 .pla g0 a1 [] b0 d0"}},
  };
  for (const auto& c : cases) {
    // Otherwise the second case would start with the Big row of the first, and the rows would no
    // longer show what that run alone makes.
    Sql("DELETE FROM Playlists;");
    const RunOutcome outcome =
        Run("PlaylistsOnly=1\nGenrePlaylist=0\nMaxPlaylistLength=2\nArtistThreshold=3\n" + c.settings);
    EXPECT_EQ(outcome.result, RunResult::kFinished) << c.name;
    EXPECT_EQ(Files("Lists"), c.files) << c.name;
    EXPECT_EQ(PlaylistRows(), c.rows) << c.name;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() / "Lists")) {
      std::filesystem::remove(entry.path());
    }
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(PlaylistGenerationTest, TracksGoAlbumByAlbumAndByNumberWhateverOrderTheRowsWereAdded) {
  // The rows were added in the files' date order, which is not the albums'
  // order nor the tracks'. Tracks of a CDJID without album row come last.
  Sql("INSERT INTO Spinner (Artist, Genre, Song) VALUES ('Blue', 'Folk', 'x');"
      "INSERT INTO Albums (CDJID, Artist) VALUES ('NT', 'Blue'), ('SR', 'Blue');"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES"
      " ('ZZ', 1, 'z1', 'Blue'), ('SR', 2, 's2', 'Blue'), ('NT', 3, 'n3', 'Blue'), ('AA', 2, 'a2', 'Blue'),"
      " ('NT', 1, 'n1', 'Blue'), ('SR', 1, 's1', 'Blue'), ('NT', 2, 'n2', 'Blue'), ('AA', 1, 'a1', 'Blue');");
  Run("PlaylistsOnly=1\nArtistThreshold=1\n");
  // NT's rows were added as 3, 1, 2 and come out as 0, 1, 2. AA and ZZ have no album row, so they
  // follow, sorted by CDJID although ZZ was added first. Blue is the only artist of the genre, so
  // one text serves both files.
  const std::string in_order = h + "NT 0\nNT 1\nNT 2\nSR 0\nSR 1\nAA 0\nAA 1\nZZ 0\n";
  EXPECT_EQ(Files("Lists"), (FileMap{{"Folk.pla", in_order}, {"Blue.pla", in_order}}));
}

// In the first case sr 1 and Sr 2 form one album in number order, and aa comes before AA because
// its row is older. The track without CDJID leads those without album and is written as " 0". The
// SR track without number gets no entry.
TEST_F(PlaylistGenerationTest, TrackOrderComparesCDJIDsWithoutCaseAndPutsMissingValuesFirst) {
  // A CDJID's album is its first album row of any letter case; ties of CDJID
  // without case go by number (none first), then by row. A number that is not
  // an integer still takes its place; one stored as text comes after the
  // numbers. Letters beyond ASCII keep their case and order by their bytes.
  const struct {
    const char* name;
    // Both texts are put at the end of a VALUES list, so one that is not empty has to begin with a
    // comma.
    const char* more_albums;
    const char* more_tracks;
    // Shows where each added row lands: 1.5 goes between 1 and 2 and is written as 0, and '4x'
    // goes after 5 and is written as 3. The lower-case \xc3\xa9t finds its album row and follows
    // Sr, while the upper-case \xc3\x89T does not match it and comes last, its first byte being
    // above the ASCII letters.
    std::string in_order;
  } cases[] = {
      {"integer numbers", "", "", h + "nt 0\nNT 1\nsr 0\nSr 1\n 0\naa 0\nAA 0\n"},
      {"a number stored as a real", "", ", ('NT', 1.5, 'n15', 'Blue')",
       h + "nt 0\nNT 0\nNT 1\nsr 0\nSr 1\n 0\naa 0\nAA 0\n"},
      {"a number stored as text", "", ", ('NT', '4x', 'n4x', 'Blue'), ('NT', 5, 'n5', 'Blue')",
       h + "nt 0\nNT 1\nNT 4\nNT 3\nsr 0\nSr 1\n 0\naa 0\nAA 0\n"},
      {"CDJIDs beyond ASCII", ", ('\xc3\xa9t', 'Blue')",
       ", ('\xc3\x89T', 1, 'e1', 'Blue'), ('\xc3\xa9t', 1, 'e2', 'Blue')",
       h + "nt 0\nNT 1\nsr 0\nSr 1\n\xc3\xa9t 0\n 0\naa 0\nAA 0\n\xc3\x89T 0\n"},
  };
  for (const auto& c : cases) {
    // Playlists is not emptied, so from the second case on a run meets the Folk and Blue rows of
    // the one before.
    Sql("DELETE FROM Spinner; DELETE FROM Albums; DELETE FROM Tracks;"
        "INSERT INTO Spinner (Artist, Genre, Song) VALUES ('Blue', 'Folk', 'x');"
        "INSERT INTO Albums (CDJID, Artist) VALUES ('nt', 'Blue'), ('SR', 'Blue'), ('NT', 'Blue')" +
        std::string(c.more_albums) +
        ";"
        "INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES"
        " ('aa', 1, 'a1', 'Blue'), ('NT', 2, 'n2', 'Blue'), ('sr', 1, 's1', 'Blue'), (NULL, 1, 'x1', 'Blue'),"
        " ('nt', 1, 'n1', 'Blue'), ('AA', 1, 'a1', 'Blue'), ('SR', NULL, 's0', 'Blue'), ('Sr', 2, 's2', 'Blue')" +
        std::string(c.more_tracks) + ";");
    Run("PlaylistsOnly=1\nArtistThreshold=1\n");
    EXPECT_EQ(Files("Lists"), (FileMap{{"Folk.pla", c.in_order}, {"Blue.pla", c.in_order}})) << c.name;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() / "Lists")) {
      std::filesystem::remove(entry.path());
    }
  }
}

// The genre's entries come first and the artist's go on in the same series, so four entries at a
// length of 3 give files of 3 and 1. Blues.pla holds entries of both kinds and has both flags;
// Blues001.pla holds only the artist's last one and has just AutoArtist.
TEST_F(PlaylistGenerationTest, AGenreAndAnArtistOfOneNameShareOneSeries) {
  Sql("INSERT INTO Spinner (Artist, Genre, Song) VALUES ('Blues', 'Blues', 'x');"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES ('BL', 1, 'x', 'Blues'), ('BL', 2, 'y', 'Blues');");
  Run("PlaylistsOnly=1\nMaxPlaylistLength=3\n");
  EXPECT_EQ(Files("Lists"), (FileMap{{"Blues.pla", h + "BL 0\nBL 1\nBL 0\n"}, {"Blues001.pla", h + "BL 1\n"}}));
  EXPECT_EQ(PlaylistRows(), (std::vector<std::string>{"Blues .pla g1 a1 [] b0 d0", "Blues001 .pla g0 a1 [] b0 d0"}));
}

TEST_F(PlaylistGenerationTest, AbortBeforeTheFirstStepWritesNothing) {
  Sql("INSERT INTO Spinner (Artist, Genre, Song) VALUES ('Muddy', 'Blues', 'M1');"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES ('MU', 1, 'M1', 'Muddy');");
  Run("PlaylistsOnly=1\n", [](TestSteps& steps) {
    steps.Replace("CreateNewPlaylists", [](LibraryForm& f, PhaseState& shared) {
      // The flag is set before the real step is called, so the step itself has to notice it and
      // write neither files nor rows.
      AbortFlag::Press();
      CreateNewPlaylists(f, shared);
    });
  });
  EXPECT_TRUE(Files("Lists").empty());
  EXPECT_TRUE(PlaylistRows().empty());
}

// Earlier playlists may only go once the new set is written. Each stop falls between the capture
// and that point, and both files must still be there afterwards.
TEST_F(PlaylistGenerationTest, ARunThatStopsBeforeTheNewSetIsWrittenKeepsTheGeneratedPlaylists) {
  Sql("INSERT INTO Spinner (Artist, Genre, Song) VALUES ('Muddy', 'Blues', 'M1');"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES ('MU', 1, 'M1', 'Muddy'), ('MU', 2, 'M2', 'Muddy'),"
      " ('MU', 3, 'M3', 'Muddy');");
  const std::string settings = "PlaylistsOnly=1\nArtistPlaylist=0\nMaxPlaylistLength=2\n";
  Run(settings);
  const FileMap generated = {{"Blues.pla", h + "MU 0\nMU 1\n"}, {"Blues001.pla", h + "MU 2\n"}};
  // An ASSERT, because without these two files the checks after each stop would prove nothing.
  ASSERT_EQ(Files("Lists"), generated);
  const struct {
    const char* name;
    const char* step;
    StepFunction stop;
  } stops[] = {
      {"Ctrl-C after the capture", "RefreshPlaylist", [](LibraryForm&, PhaseState&) { AbortFlag::Press(); }},
      {"a database locked at the generation", "CreateNewPlaylists",
       [](LibraryForm&, PhaseState&) { throw RunStopped("database is locked"); }},
  };
  for (const auto& stop : stops) {
    Run(settings, [&](TestSteps& steps) { steps.Replace(stop.step, stop.stop); });
    EXPECT_EQ(Files("Lists"), generated) << stop.name;
  }
  // Written anew: a continuation file the new set has no more is removed after it.
  Sql("DELETE FROM Tracks WHERE Track = 3;");
  Run(settings);
  // Two tracks remain and fit in one file, so Blues001.pla has no successor. The log covers all
  // four runs, so the two stopped ones added no line to it.
  EXPECT_EQ(Files("Lists"), (FileMap{{"Blues.pla", h + "MU 0\nMU 1\n"}}));
  EXPECT_EQ(Log(), std::vector<std::string>{"Playlist Blues001.pla deleted because it is no longer generated"});
}

TEST_F(PlaylistGenerationTest, ARerunLeavesThePlaylistsThatHoldTheSameEntriesAsTheyWere) {
  Sql("INSERT INTO Spinner (Artist, Genre, Song) VALUES ('Muddy', 'Blues', 'M1');"
      "INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES ('MU', 1, 'M1', 'Muddy'), ('MU', 2, 'M2', 'Muddy'),"
      " ('MU', 3, 'M3', 'Muddy');");
  const std::string settings = "PlaylistsOnly=1\nArtistPlaylist=0\nMaxPlaylistLength=2\n";
  Run(settings);
  // A file written anew is another inode.
  const auto inode = [&](const char* name) {
    // The word struct is needed, because stat is also the name of the function. The zeroed value
    // leaves inode 0 if the call fails, which the EXPECT below reports.
    struct stat info {};
    EXPECT_EQ(::stat((Lists() + name).c_str(), &info), 0) << name;
    return info.st_ino;
  };
  // Both numbers have to be taken before the second run, which may replace the files.
  const ino_t unchanged = inode("Blues.pla");
  const ino_t changed = inode("Blues001.pla");
  const std::vector<std::string> rows = PlaylistRows();
  Sql("INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES ('MU', 4, 'M4', 'Muddy');");
  Run(settings);
  // Track 4 joins the file that had room: Blues001.pla goes from one entry to two, and Blues.pla
  // keeps its two.
  EXPECT_EQ(Files("Lists"), (FileMap{{"Blues.pla", h + "MU 0\nMU 1\n"}, {"Blues001.pla", h + "MU 2\nMU 3\n"}}));
  EXPECT_EQ(inode("Blues.pla"), unchanged);
  // The numbers differ for certain when the new file is made while the old one still exists, since
  // two files of one file system cannot share an inode number.
  EXPECT_NE(inode("Blues001.pla"), changed);
  EXPECT_EQ(PlaylistRows(), rows);
  EXPECT_TRUE(Log().empty());
}

// The first file, k = 0, has the bare name. Later ones are padded to three digits, a least width
// and not a limit, so 42 gives 042 and 1000 stays whole.
TEST(GeneratedPlaylistNames, ContinuationNumbersGoOnPast999) {
  const struct {
    std::size_t k;
    const char* name;
  } cases[] = {{0, "Blues"}, {1, "Blues001"}, {42, "Blues042"}, {999, "Blues999"}, {1000, "Blues1000"}};
  for (const auto& c : cases) EXPECT_EQ(GeneratedPlaylists::FileBaseName("Blues", c.k), c.name);
}

}  // namespace
}  // namespace kvo::maintenance
