// Capture (phase 1) and validation (phase 8) of the playlist folder in a
// reconcile run on a real library database.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "maintenance/playlists/playlist_capture.h"
#include "playlist_rig.h"

namespace kvo::maintenance {
namespace {

using testing::TestSteps;

// Follows playlist entries through a change of the library. The capture notes for each playlist
// which track ID an entry names, the tracks are then renumbered or removed, and the validation
// uses the noted IDs to rewrite, drop or keep the entries. Tests reach between the steps by
// replacing one of them, either to change the library or to look at the captured rows. Other tests
// cover which generated playlists are deleted and how an unreadable Tracks table is reported.
class PlaylistValidationTest : public testing::PlaylistRig {
 protected:
  // The rows get the IDs 1 to 8 in this order, so A1 has 1 to 6 and B2 has 7 and 8. Tests below
  // name these IDs, so new rows belong at the end.
  PlaylistValidationTest() {
    Sql("INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES"
        " ('A1', 1, 'One', 'X'), ('A1', 2, 'Two', 'X'), ('A1', 3, 'Three', 'X'),"
        " ('A1', 4, 'Four', 'X'), ('A1', 5, 'Five', 'X'), ('A1', 6, 'Six', 'X'),"
        " ('B2', 1, 'Uno', 'Y'), ('B2', 2, 'Due', 'Y');");
  }

  // Phases 2 to 7 of the run: the fourth and sixth track of A1 change places,
  // the second track of B2 goes.
  static void ChangeTheLibrary(LibraryForm& form, PhaseState&) {
    // The number 0 is a parking place. If track 4 became 6 at once, the next UPDATE would find two
    // rows numbered 6 and move both. In the end ID 4 has number 6 and ID 6 has number 4.
    form.Connection().ExecuteScript(
        "UPDATE Tracks SET Track = 0 WHERE CDJID = 'A1' AND Track = 4;"
        "UPDATE Tracks SET Track = 4 WHERE CDJID = 'A1' AND Track = 6;"
        "UPDATE Tracks SET Track = 6 WHERE CDJID = 'A1' AND Track = 0;"
        "DELETE FROM Tracks WHERE CDJID = 'B2' AND Track = 2;");
  }
};

// In moved.pla "A1 3" is track 4, ID 4, which now has number 6, so the entry becomes "A1 5". "A1
// 02 note" is track 3, which did not move, yet it is written anew as "A1 2" without the note. " A1
// 0" in gone.pla goes because its leading blank leaves the CDJID empty. album.pla must stay as it
// is to the byte, with its CRLF line ends and no line end at the close.
TEST_F(PlaylistValidationTest, EachRuleWithItsLogLine) {
  const std::string h = "CDJ Playlist V1.1\n";
  const struct {
    std::string file, before;
    std::optional<std::string> after;  // nothing: the file is deleted
    // Bytes that are not text are logged in readable form: \xff becomes the UTF-8 pair C3 BF, and
    // the control byte 01 becomes the four characters \x01.
    std::vector<std::string> log;
  } cases[] = {
      {"blank.pla", h + "A1 0\n\n  \nA1 1\n", h + "A1 0\nA1 1\n", {}},
      {"syntax.pla", h + "A1 0\ngarbage\n", h + "A1 0\n", {"Playlist syntax.pla, garbage removed because of incorrect syntax"}},
      {"gone.pla", h + "A1 0\nZZ9 1\n A1 0\n", h + "A1 0\n", {"Playlist gone.pla, ZZ9 1 removed because CDJID no longer exists", "Playlist gone.pla,  A1 0 removed because CDJID no longer exists"}},
      {"album.pla", "CDJ Playlist V1.1\r\nA1 -1\r\nB2 -1 extra\r\nA1 1", "CDJ Playlist V1.1\r\nA1 -1\r\nB2 -1 extra\r\nA1 1", {}},
      {"uncaptured.pla", h + "A1 0\nA1 9\nA1 x\n", h + "A1 0\n", {"Playlist uncaptured.pla record could not be retrieved from temp database for CDJID A1, Track 9", "Playlist uncaptured.pla record could not be retrieved from temp database for CDJID A1, Track x"}},
      {"duplicate.pla", h + "A1 0\nA1 0 again\n", h + "A1 0\n", {"Playlist duplicate.pla contains duplicate track 0 on A1 and was removed"}},
      {"moved.pla", "My own header\nA1 3\nA1 02 note\n", "My own header\nA1 5\nA1 2\n", {"Playlist moved.pla, Track # updated from 3 to A1 5", "Playlist moved.pla, Track # updated from 02 to A1 2"}},
      {"trackgone.pla", h + "A1 0\nB2 1\n", h + "A1 0\n", {"Playlist trackgone.pla, B2 1 removed because Track ID no longer exists"}},
      {"emptied.pla", h + "ZZ9 1\n", std::nullopt, {"Playlist emptied.pla, ZZ9 1 removed because CDJID no longer exists", "Playlist emptied.pla delete because no valid entries remain"}},
      {"binary.pla", h + "\xff\xfe\x01\n", std::nullopt, {"Playlist binary.pla, \xC3\xBF\xC3\xBE\\x01 removed because of incorrect syntax", "Playlist binary.pla delete because no valid entries remain"}},
      {"header.pla", h, h, {}},
      {"empty.pla", "", "", {}},
      {"notes.txt", h + "ZZ9 1\n", h + "ZZ9 1\n", {}},
      {"locked.pla", h + "ZZ9 1\n", h + "ZZ9 1\n", {"Playlist locked.pla left unchanged because it could not be read before the update"}},
  };
  for (const auto& c : cases) Write("Lists/" + c.file, c.before);

  const RunOutcome outcome = Run(ReconcileSettings(), [](TestSteps& steps) {
    // This step lies after the capture and before the validation, so the captured IDs belong to
    // the old numbers and the lookup meets the new ones.
    steps.Replace("RemoveDuplicates", ChangeTheLibrary);
    // The capture could not read locked.pla.
    steps.Replace("CapturePlaylists", [](LibraryForm& f, PhaseState& shared) {
      CapturePlaylists(f, shared);
      // Marked only after the real capture has run for all files. The validation must then leave
      // the file alone, although its entry ZZ9 1 would otherwise cost it both the line and the
      // file.
      f.ORs()->UnreadPlaylists().insert("locked.pla");
    });
  });
  EXPECT_EQ(outcome.result, RunResult::kFinishedWithErrors) << outcome.reason;

  const std::vector<std::string> log = Log();
  std::size_t logged = 0;
  for (const auto& c : cases) {
    if (c.after) {
      EXPECT_EQ(Read("Lists/" + c.file), *c.after) << c.file;
    } else {
      EXPECT_FALSE(Exists("Lists/" + c.file)) << c.file;
    }
    std::vector<std::string> lines;
    // No file name here is the beginning of another, so a log line falls to one case at most.
    std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
                 [&](const std::string& line) { return line.starts_with("Playlist " + c.file); });
    EXPECT_EQ(lines, c.log) << c.file;
    logged += lines.size();
  }
  // The lines found per file add up to the whole log, so a line that belongs to no case shows as a
  // difference.
  EXPECT_EQ(logged, log.size()) << "no other log lines";
}

TEST_F(PlaylistValidationTest, CaptureRecordsEachNamedTrackOncePerFile) {
  Write("Lists/a.pla", "CDJ Playlist V1.1\nA1 02\nA1 2\nA1  3\nA1 -1\nA1 99999\nZZ9 0\nA1 0.5\nA1 6\n");
  Write("Lists/b.txt", "anything\na1 2\n");
  Write("Lists/c.pla", "");
  std::vector<std::tuple<std::string, int, std::string, int, int>> rows;
  std::vector<std::string> unread;
  Run("PlaylistsOnly=1\nGenrePlaylist=0\nArtistPlaylist=0\n", [&](TestSteps& steps) {
    // This step comes after the capture, so its replacement sees the rows as they were recorded
    // and copies them for the checks after the run.
    steps.Replace("RefreshPlaylist", [&](LibraryForm& f, PhaseState&) {
      for (const PlaylistWorkRow& row : f.ORs()->Rows()) {
        EXPECT_FALSE(row.Artist || row.Genre || row.Random);
        rows.emplace_back(*row.Playlist, *row.Track, *row.CDJID, *row.ID, *row.Processed);
      }
      unread.assign(f.ORs()->UnreadPlaylists().begin(), f.ORs()->UnreadPlaylists().end());
    });
  });
  // The order of the files in the folder is not part of what is tested here.
  std::sort(rows.begin(), rows.end());
  // IDs are the table's: A1 track n has ID n.
  EXPECT_EQ(rows, (std::vector<std::tuple<std::string, int, std::string, int, int>>{
                      {"a.pla", 0, "A1", 1, 0}, {"a.pla", 2, "A1", 3, 0}, {"b.txt", 2, "a1", 3, 0}}));
  EXPECT_TRUE(unread.empty());
  EXPECT_EQ(Log(), std::vector<std::string>{"Capture Playlists Error: Line 40 Overflow"});
}

TEST_F(PlaylistValidationTest, CaptureTakesTheFirstRowOfANumberInAnAlbumOfAnyLetterCase) {
  // IDs 9 to 11; the album's rows do not follow each other.
  Sql("INSERT INTO Tracks (CDJID, Track, Title, Artist) VALUES"
      " ('a1', 7, 'Seven', 'X'), ('B2', 3, 'Tre', 'Y'), ('A1', 7, 'Seven again', 'X');");
  Write("Lists/a.pla", "CDJ Playlist V1.1\nA1 6\nb2 2\nA1 5\n");
  std::vector<std::pair<int, int>> rows;  // Track, ID
  Run("PlaylistsOnly=1\nGenrePlaylist=0\nArtistPlaylist=0\n", [&](TestSteps& steps) {
    steps.Replace("RefreshPlaylist", [&](LibraryForm& f, PhaseState&) {
      for (const PlaylistWorkRow& row : f.ORs()->Rows()) rows.emplace_back(*row.Track, *row.ID);
    });
  });
  // "A1 6" is number 7, found first in the row of a1 with ID 9 and not in ID 11. "b2 2" is number
  // 3 of B2, ID 10. The rows are not sorted here, so they must follow the lines of the file.
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{6, 9}, {2, 10}, {5, 6}}));
}

// Only genre playlists are switched on, so Abba, an artist playlist, and Mine, with neither flag,
// stay. Jazz has another FilePath. Soul has the right one, but its Filename leads out of the
// folder, so comparing FilePath alone would not protect it. No Spinner row exists, so no genre
// playlist is made that could take the place of Rock or Pop.
TEST_F(PlaylistValidationTest, OnlyTheGeneratedPlaylistsThatAreWrittenAgainAreDeleted) {
  const std::string other = (folder_.Path() / "Other").string() + "/";
  Sql("INSERT INTO Playlists (FilePath, Filename, Type, AutoGenre, AutoArtist) VALUES"
      " ('" +
      Lists() + "', 'Rock', '.pla', 1, 0), ('" + Lists() +
      "', 'Pop', 'pla', 1, 0),"
      " ('" +
      Lists() + "', 'Abba', '.pla', 0, 1), ('" + Lists() +
      "', 'Mine', '.pla', 0, 0),"
      " ('" +
      other + "', 'Jazz', '.pla', 1, 0), ('" + Lists() + "', '../Other/Soul', '.pla', 1, 0);");
  // All six files exist before the run, so one that is still there was really spared.
  for (const char* file : {"Lists/Rock.pla", "Lists/Pop.pla", "Lists/Abba.pla", "Lists/Mine.pla", "Other/Jazz.pla",
                           "Other/Soul.pla"}) {
    Write(file, "CDJ Playlist V1.1\n");
  }
  Run("PlaylistsOnly=1\nGenrePlaylist=1\nArtistPlaylist=0\n",
      [](TestSteps& steps) { steps.Replace("RefreshPlaylist", [](LibraryForm&, PhaseState&) {}); });
  EXPECT_FALSE(Exists("Lists/Rock.pla"));
  EXPECT_FALSE(Exists("Lists/Pop.pla")) << "a Type without its dot names the same file";
  EXPECT_TRUE(Exists("Lists/Abba.pla")) << "artist playlists are not written again";
  EXPECT_TRUE(Exists("Lists/Mine.pla"));
  EXPECT_TRUE(Exists("Other/Jazz.pla"));
  EXPECT_TRUE(Exists("Other/Soul.pla"));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Playlist " + other + "Jazz.pla not deleted because it is not in the playlist folder",
                       "Playlist " + Lists() + "../Other/Soul.pla not deleted because it is not in the playlist folder",
                       "Playlist Pop.pla deleted because it is no longer generated",
                       "Playlist Rock.pla deleted because it is no longer generated"}));
}

TEST_F(PlaylistValidationTest, ATracksTableThatCannotBeReadIsReportedWhateverTheFolderHolds) {
  // The tracks are read only for files to capture or update; without any, the
  // table is still tried, so that its failure is reported as ever.
  Sql("DROP TABLE Tracks;");
  // Whichever query reads it, the failure names the table, its file and the cause.
  const std::string cannot_read =
      "cannot read table Tracks of " + DatabasePath().string() +
      ": no such table: Tracks: kvohost makes the tables a library lacks when it next starts";
  const struct {
    const char* name;
    std::vector<std::string> files;
  } cases[] = {{"no file", {}}, {"no playlist", {"notes.txt"}}, {"a playlist", {"a.pla"}}};
  // Each folder content must give the same three lines, even when there is no entry to look up.
  for (const auto& c : cases) {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path() / "Lists")) {
      std::filesystem::remove(entry.path());
    }
    for (const std::string& file : c.files) Write("Lists/" + file, "CDJ Playlist V1.1\nA1 0\n");
    // The log keeps the lines of earlier cases, so its length before the run marks where the new
    // ones begin.
    const std::size_t logged = Log().size();
    Run("PlaylistsOnly=1\nGenrePlaylist=0\nArtistPlaylist=0\n");
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(logged), log.end()),
              (std::vector<std::string>{cannot_read, cannot_read, cannot_read}))
        << c.name;
  }
}

}  // namespace
}  // namespace kvo::maintenance
