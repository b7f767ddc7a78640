/*
 * Runs the whole maintenance program with AddFiles=1 on temporary folders and checks what becomes
 * of the files in the intake folder. A test lays out intake files, runs once or several times on
 * the same database, and compares the database rows, the copies in the library, the cover images
 * and the log. The rig removes the log before each run, so the lines read afterwards belong to the
 * last run alone. Result and log are checked together, because a run can log a line and still
 * count as finished without errors.
 */
#include "maintenance/import/file_import.h"

#include <set>

#include <gtest/gtest.h>

#include "library_rig.h"
#include "maintenance/reconcile/own_album_ids.h"

namespace kvo::maintenance {
namespace {

namespace fs = std::filesystem;
using testing::LibraryRig;

// The title is what follows the last " - ", once the .mp3 ending is taken off in either letter
// case, and taken off again if it is doubled.
TEST(FileImport, TitleOfAnIntakeFile) {
  const struct {
    const char* name;
    const char* title;
  } cases[] = {
      {"Song.mp3", "Song"},
      {"Blue Harbour - Harbour Lights.mp3", "Harbour Lights"},
      {"Blue Harbour - Harbour Lights - Live.MP3", "Live"},
      {"Mix.mp3.mp3", "Mix"},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportTitle(c.name), c.title) << c.name;
}

class FileImportTest : public ::testing::Test {
 protected:
  // The extra lines stand before the folder settings because the first of two equal keys counts. A
  // test can thus override a folder given here, as MissingIntake does with FromFilesPath. Each
  // extra line has to bring its own line break.
  std::string Settings(const std::string& more = "") {
    return "AddFiles=1\n" + more + "FromFilesPath=" + rig_.P("Intake") + "\nLibraryRoot=" + rig_.P("Library") +
           "\nAlbumCoverFolder=" + rig_.P("Covers") + "\n";
  }
  // Iteration order is unspecified, so the relative paths are sorted. The order is by byte, with
  // capitals before small letters: CASE.mp3 comes before Case.mp3.
  std::vector<std::string> LibraryFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(rig_.folder.Path() / "Library")) {
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), rig_.folder.Path() / "Library").string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  // Ordering by ID shows the order in which the tracks were added. The inner join leaves out a
  // track whose album row is missing, so that fault would appear as a missing line.
  std::vector<std::string> Tracks() {
    return rig_.Rows(
        "SELECT Albums.Artist, Albums.Title, Albums.Player, Tracks.Track, Tracks.Title, Tracks.SoundFile FROM Tracks "
        "INNER JOIN Albums ON Albums.CDJID = Tracks.CDJID ORDER BY Tracks.ID");
  }

  LibraryRig rig_;
};

// Without a tag the folders name the track: the first below Intake is the artist, the innermost
// one after it the album, and a missing level gives Unknown. Blue Harbour/CD1/Extra/x.mp3 is thus
// album Extra, and CD1 is dropped. A tag takes precedence over the path, so "whatever - name.mp3"
// becomes Sunrise by Nova.
TEST_F(FileImportTest, IntakeFilesJoinTheLibrary) {
  rig_.Mp3("Intake/Song.mp3");
  const std::string lights = rig_.Mp3("Intake/Blue Harbour/Night Tide/Blue Harbour - Harbour Lights.mp3");
  rig_.folder.Write("Intake/Blue Harbour/Night Tide/other.gif", "GIF89a other");
  // This image is written second but comes first by name, so it has to be the cover. The explicit
  // length, 4 + 6 + 2 = 12, keeps the zero byte and the byte after it, which a copy made as text
  // could lose.
  rig_.folder.Write("Intake/Blue Harbour/Night Tide/cover.JPG", std::string("\xFF\xD8\xFF\xE0 cover\0\x01", 12));
  rig_.Mp3("Intake/Blue Harbour/Harbour Lights.mp3");
  rig_.Mp3("Intake/Blue Harbour/CD1/Extra/x.mp3");
  rig_.Mp3("Intake/Tagged/whatever - name.mp3", "TAG|Sunrise|Nova|Gold|2001|||7|Rock");
  rig_.folder.Write("Intake/Tagged/notes.txt", "not music");
  // A jukebox album of the tag's artist and title: the track joins it.
  rig_.Db().ExecuteScript("INSERT INTO Albums (CDJID, Artist, Title, Player, Tracks) VALUES ('JUKE1', 'Nova', 'Gold', 1, 10)");

  EXPECT_EQ(rig_.Run(Settings()).result, RunResult::kFinished);
  EXPECT_TRUE(rig_.LogLines().empty()) << rig_.LogLines()[0];
  const std::string own = std::string(kOwnCDJIDPrefix);
  const std::string lib = rig_.P("Library");
  // The columns are artist, album, player, track number, title and file. New albums are given
  // player 1001, while the Nova track joins an album of player 1 and takes number 7 from its tag.
  // The other tracks are each the first of a new album and get 1.
  const std::vector<std::string> tracks = {
      "Unknown|Unknown|1001|1|Song|" + lib + "/Unknown/Unknown/Song.mp3",
      // A folder's own files before its subfolders.
      "Blue Harbour|Unknown|1001|1|Harbour Lights|" + lib + "/Blue Harbour/Unknown/Harbour Lights.mp3",
      "Blue Harbour|Extra|1001|1|x|" + lib + "/Blue Harbour/Extra/x.mp3",
      "Blue Harbour|Night Tide|1001|1|Harbour Lights|" + lib + "/Blue Harbour/Night Tide/Harbour Lights.mp3",
      "Nova|Gold|1|7|Sunrise|" + lib + "/Nova/Gold/Sunrise.mp3",
  };
  EXPECT_EQ(Tracks(), tracks);
  EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"Blue Harbour/Extra/x.mp3", "Blue Harbour/Night Tide/Harbour Lights.mp3",
                                                      "Blue Harbour/Unknown/Harbour Lights.mp3", "Nova/Gold/Sunrise.mp3",
                                                      "Unknown/Unknown/Song.mp3"}));
  // The intake file is still there to compare with: files are copied into the library, not moved.
  EXPECT_EQ(test::ReadFile(lib + "/Blue Harbour/Night Tide/Harbour Lights.mp3"), test::ReadFile(lights));

  // The new album's row, its cover (the first image, bytes unchanged) and its download row.
  const std::string cover = rig_.P("Covers/Blue Harbour - Night Tide.JPG");
  // Numbers follow the order in which albums are made: Unknown, then Blue Harbour's Unknown, Extra
  // and Night Tide, which makes this one 0004.
  EXPECT_EQ(rig_.Rows("SELECT CDJID, Tracks, Minutes, Seconds, LocationValid, Position, FrameOffset, Frames, \"Group\", "
                      "DateAdded, DateReleased, ImageFile FROM Albums WHERE Title = 'Night Tide'"),
            std::vector<std::string>{own + "0004|1|-1|-1|1|0|-1|0|-1|" + testing::kRigTimeText +
                                     "|1899-12-30 00:00:00|" + cover});
  EXPECT_EQ(test::ReadFile(cover), std::string("\xFF\xD8\xFF\xE0 cover\0\x01", 12));
  // A cover is named after artist and album and keeps the ending of its image, capitals included.
  // A second image copied for this album would therefore lie beside the first under .gif.
  EXPECT_FALSE(fs::exists(rig_.P("Covers/Blue Harbour - Night Tide.gif")));
  EXPECT_EQ(rig_.Rows("SELECT Filename, Genre, Length, Playlist FROM Spinner WHERE Album = 'Night Tide'"),
            std::vector<std::string>{"rtsp://downloads.kvomusic.local/spinlinks/000-other-000.rm|other|0|"});
  // The genre in the tag is carried over, where the untagged track above got "other".
  EXPECT_EQ(rig_.Rows("SELECT Genre FROM Spinner WHERE Artist = 'Nova'"), std::vector<std::string>{"Rock"});
  // The album was inserted with a count of 10 and no track rows. Joining adds one to that count;
  // counting the rows instead would give 1.
  EXPECT_EQ(rig_.Rows("SELECT Tracks FROM Albums WHERE CDJID = 'JUKE1'"), std::vector<std::string>{"11"});
  EXPECT_EQ(rig_.Rows("SELECT Notes, Minutes, Seconds FROM Tracks WHERE Title = 'x'"),
            std::vector<std::string>{"Album: Extra|-1|-1"});
  // Artist rows for the artists of new albums only.
  EXPECT_EQ(rig_.Rows("SELECT Artist, ArtistID FROM SpinnerArtist ORDER BY ID"),
            (std::vector<std::string>{"Unknown|0", "Blue Harbour|0"}));

  // Again: every file is known, nothing is added or copied.
  const auto written = fs::last_write_time(lib + "/Unknown/Unknown/Song.mp3");
  EXPECT_EQ(rig_.Run(Settings()).result, RunResult::kFinished);
  EXPECT_EQ(Tracks(), tracks);
  EXPECT_EQ(rig_.Rows("SELECT COUNT(*) FROM Spinner"), std::vector<std::string>{"5"});
  EXPECT_EQ(rig_.Rows("SELECT COUNT(*) FROM Albums"), std::vector<std::string>{"5"});
  // Equal content would not reveal a second copy, but the write time does.
  EXPECT_EQ(fs::last_write_time(lib + "/Unknown/Unknown/Song.mp3"), written);
  EXPECT_TRUE(rig_.LogLines().empty());
}

// Tag parts become folder and file names. An artist "..", an album "." and a title that is just a
// control character are refused, as none can serve as a name. A separator within a longer name is
// replaced instead: "Gold/.." becomes "Gold-..", an ordinary folder name.
TEST_F(FileImportTest, NamesThatWouldLeaveTheLibraryAreRefused) {
  rig_.Mp3("Intake/a.mp3", "TAG|Escape|..|Gold||||1|Rock");
  rig_.Mp3("Intake/b.mp3", "TAG|Escape|Nova|.||||1|Rock");
  rig_.Mp3("Intake/c.mp3", "TAG|\x01|Nova|Gold||||1|Rock");
  rig_.Mp3("Intake/d.mp3", "TAG|../../etc/passwd|Nova|Gold/..||||1|Rock");
  // Three refused files make the run end with errors, but they do not stop it: the fourth is still
  // imported.
  EXPECT_EQ(rig_.Run(Settings()).result, RunResult::kFinishedWithErrors);
  const auto lines = rig_.LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "kvoMusic\tAddFiles skipped " + rig_.P("Intake/a.mp3") + ": its artist \"..\" cannot be a folder or file name");
  EXPECT_NE(lines[1].find("its album \".\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("its title"), std::string::npos) << lines[2];
  // Separators become "-": the file stays inside the library.
  EXPECT_EQ(LibraryFiles(), std::vector<std::string>{"Nova/Gold-../..-..-etc-passwd.mp3"});
  // The row holds the replaced name, so database and library folder agree.
  EXPECT_EQ(rig_.Rows("SELECT Artist, Title FROM Albums"), std::vector<std::string>{"Nova|Gold-.."});
  EXPECT_EQ(rig_.Rows("SELECT COUNT(*) FROM Tracks"), std::vector<std::string>{"1"});
  std::set<std::string> top;
  for (const auto& entry : fs::directory_iterator(rig_.folder.Path())) top.insert(entry.path().filename().string());
  // Listing the folder that holds Library shows anything written one level too high, which is
  // where an artist ".." would lead.
  EXPECT_EQ(top, (std::set<std::string>{"Config", "Covers", "Intake", "Library", "Lists", "Logs", "M3u", "lib.db"}));
}

TEST_F(FileImportTest, FailedCopyWritesNoRowsAndIsTriedAgain) {
  rig_.Mp3("Intake/Nova/Gold/Nova - Sunrise.mp3");
  // A plain file in the folder's place makes the copy fail whatever rights the user has, so this
  // also works as root.
  rig_.folder.Write("Library/Nova", "a file where the artist folder belongs");
  EXPECT_EQ(rig_.Run(Settings()).result, RunResult::kFinishedWithErrors);
  ASSERT_EQ(rig_.LogLines().size(), 1u);
  EXPECT_EQ(rig_.LogLines()[0], "kvoMusic\tcannot make the folder " + rig_.P("Library/Nova") + ": File exists");
  // Rows for a file that was not copied would point at nothing, so neither the track nor its new
  // album may stay behind. With no rows, the next run takes the file as new.
  EXPECT_EQ(rig_.Rows("SELECT COUNT(*) FROM Tracks"), std::vector<std::string>{"0"});
  EXPECT_EQ(rig_.Rows("SELECT COUNT(*) FROM Albums"), std::vector<std::string>{"0"});

  fs::remove(rig_.P("Library/Nova"));
  // A library file already there without rows is kept as it is.
  rig_.folder.Write("Library/Nova/Gold/Sunrise.mp3", "already here");
  EXPECT_EQ(rig_.Run(Settings()).result, RunResult::kFinished);
  EXPECT_TRUE(rig_.LogLines().empty());
  EXPECT_EQ(rig_.Rows("SELECT Title, SoundFile FROM Tracks"),
            std::vector<std::string>{"Sunrise|" + rig_.P("Library/Nova/Gold/Sunrise.mp3")});
  // The intake file holds 300 filler bytes, so this text proves that the existing file was not
  // overwritten, although its rows were added.
  EXPECT_EQ(test::ReadFile(rig_.P("Library/Nova/Gold/Sunrise.mp3")), "already here");
}

TEST_F(FileImportTest, CoversOfLaterFilesAndWithoutACoverFolder) {
  rig_.Mp3("Intake/Nova/Gold/1.mp3");
  rig_.Mp3("Intake/Nova/Gold/Disc 2/2.mp3");
  EXPECT_EQ(rig_.Run(Settings()).result, RunResult::kFinished);
  EXPECT_EQ(rig_.Rows("SELECT Title, ImageFile FROM Albums ORDER BY ID"),
            (std::vector<std::string>{"Gold|null", "Disc 2|null"}));
  // An image added later gives the album its cover on the next run.
  rig_.folder.Write("Intake/Nova/Gold/front.jpeg", "jpeg bytes");
  // The track itself is already known by now. Its album is still looked at for a cover because it
  // has none.
  EXPECT_EQ(rig_.Run(Settings()).result, RunResult::kFinished);
  EXPECT_EQ(rig_.Rows("SELECT ImageFile FROM Albums WHERE Title = 'Gold'"),
            std::vector<std::string>{rig_.P("Covers/Nova - Gold.jpeg")});

  // No cover folder set: one line, and no cover is copied anywhere.
  rig_.folder.Write("Intake/Nova/Disc 2/front.gif", "gif bytes");
  const std::string settings = "AddFiles=1\nAlbumCoverFolder=\nFromFilesPath=" + rig_.P("Intake") +
                               "\nLibraryRoot=" + rig_.P("Library") + "\n";
  // Nova/Disc 2 yields the same artist and album as Nova/Gold/Disc 2 did, and that album is still
  // without a cover.
  rig_.Mp3("Intake/Nova/Disc 2/3.mp3");
  // An unset cover folder is a choice of settings and not a failure, so the run logs it and still
  // ends as kFinished.
  EXPECT_EQ(rig_.Run(settings).result, RunResult::kFinished);
  EXPECT_EQ(rig_.LogLines(),
            std::vector<std::string>{"kvoMusic\tAlbumCoverFolder is not set: the import copies no album cover"});
  // An empty folder joined with the cover's name would give a path at the root of the file system,
  // so that is where a stray copy would lie.
  EXPECT_FALSE(fs::exists("/Nova - Disc 2.gif"));
}

TEST_F(FileImportTest, CoverThatCannotBeCopiedIsLoggedAndTheTrackStays) {
  rig_.Mp3("Intake/Nova/Gold/1.mp3");
  rig_.folder.Write("Intake/Nova/Gold/front.jpg", "jpeg bytes");
  rig_.Mp3("Intake/Nova/Gold/2.mp3");
  const std::string settings = "AddFiles=1\nAlbumCoverFolder=" + rig_.P("Absent") + "\nFromFilesPath=" +
                               rig_.P("Intake") + "\nLibraryRoot=" + rig_.P("Library") + "\n";
  // The cover folder is set but does not exist. The import does not create it, and unlike an unset
  // folder this counts as an error.
  EXPECT_EQ(rig_.Run(settings).result, RunResult::kFinishedWithErrors);
  const auto lines = rig_.LogLines();
  // The failed copy leaves ImageFile null, so the second file of the same album tries again and
  // logs its own line.
  ASSERT_EQ(lines.size(), 2u) << "one line for each file whose album still has no cover";
  EXPECT_EQ(lines[0], "kvoMusic\tcannot create " + rig_.P("Absent/Nova - Gold.jpg") + ": No such file or directory");
  EXPECT_EQ(rig_.Rows("SELECT Tracks, ImageFile FROM Albums"), std::vector<std::string>{"2|null"});
  EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"Nova/Gold/1.mp3", "Nova/Gold/2.mp3"}));
}

// This needs a file system that tells letter case apart; elsewhere the second intake file would
// replace the first.
TEST_F(FileImportTest, NamesThatDifferOnlyInLetterCaseAreFilesAndAlbumsOfTheirOwn) {
  rig_.Mp3("Intake/Ann/Odd/Ann - Case.mp3");
  rig_.Mp3("Intake/Ann/Odd/Ann - CASE.mp3");
  rig_.Mp3("Intake/Ann/odd/Ann - Even.mp3");
  // A jukebox album differing only in letter case still takes the track.
  rig_.Mp3("Intake/Nova/gold/Nova - Sun.mp3");
  rig_.Db().ExecuteScript("INSERT INTO Albums (CDJID, Artist, Title, Player, Tracks) VALUES ('JUKE1', 'Nova', 'Gold', 1, 10)");
  EXPECT_EQ(rig_.Run(Settings()).result, RunResult::kFinished);
  const std::string own = std::string(kOwnCDJIDPrefix);
  const std::string lib = rig_.P("Library");
  // CASE is written second but imported first, because names are taken in byte order. Albums made
  // by the import are matched by exact spelling, so Odd and odd get numbers 0001 and 0002, whereas
  // the jukebox album Gold also takes the track from the folder gold.
  EXPECT_EQ(rig_.Rows("SELECT Tracks.CDJID, Albums.Title, Tracks.Title, Tracks.SoundFile FROM Tracks "
                      "INNER JOIN Albums ON Albums.CDJID = Tracks.CDJID ORDER BY Tracks.ID"),
            (std::vector<std::string>{own + "0001|Odd|CASE|" + lib + "/Ann/Odd/CASE.mp3",
                                      own + "0001|Odd|Case|" + lib + "/Ann/Odd/Case.mp3",
                                      own + "0002|odd|Even|" + lib + "/Ann/odd/Even.mp3",
                                      "JUKE1|Gold|Sun|" + lib + "/Nova/gold/Sun.mp3"}));
  // The Nova file lies under gold, as spelled in the intake, although its row belongs to the album
  // Gold.
  EXPECT_EQ(LibraryFiles(), (std::vector<std::string>{"Ann/Odd/CASE.mp3", "Ann/Odd/Case.mp3", "Ann/odd/Even.mp3",
                                                      "Nova/gold/Sun.mp3"}));
  EXPECT_TRUE(rig_.LogLines().empty());
}

TEST_F(FileImportTest, MissingIntake) {
  // Settings always adds a FromFilesPath, so the text is put together by hand here. A setting that
  // is absent and a path that does not exist have different messages, and both end the run with
  // errors.
  EXPECT_EQ(rig_.Run("AddFiles=1\nLibraryRoot=" + rig_.P("Library") + "\n").result, RunResult::kFinishedWithErrors);
  EXPECT_EQ(rig_.LogLines(), std::vector<std::string>{"kvoMusic\tSource path for files to be added is null"});
  EXPECT_EQ(rig_.Run(Settings("FromFilesPath=" + rig_.P("Absent") + "\n")).result, RunResult::kFinishedWithErrors);
  EXPECT_EQ(rig_.LogLines(), std::vector<std::string>{"kvoMusic\tSource path " + rig_.P("Absent") + " does not exist"});
}

}  // namespace
}  // namespace kvo::maintenance
