/*
 * Checks the reconcile run's comparison of MP3 tags with file names and database rows. The fixture
 * prepares one album, tests add track rows and tagged files, and a run then records differences,
 * renames files and updates the tracks. Steps of the run can be replaced by name, which lets a
 * test isolate the verification, press abort at a chosen point or feed the report a known row.
 * Further tests cover the value comparison, genre lookup, clashing file names, the CSV report and
 * a library with an unreadable folder.
 */
#include <gtest/gtest.h>

#include "maintenance/reconcile/reconcile_report.h"
#include "maintenance/tags/id3_verification.h"
#include "maintenance/tags/track_tag_queries.h"
#include "maintenance/window/abort_flag.h"
#include "reconcile_rig.h"
#include "support/permission_override.h"

namespace kvo::maintenance {
namespace {

using testing::Mp3;
using testing::ReconcileRig;
using testing::Retagged;
using testing::TestSteps;
using Rows = std::vector<std::string>;

constexpr const char* kAlbum = "Blue Harbour/Night Tide/";

// The verification alone: the phases around it change nothing.
RunOutcome VerifyOnly(ReconcileRig& rig) {
  // Only these two steps are emptied; the others still run, so the report is written from whatever
  // the verification recorded.
  return rig.Run([](TestSteps& steps) {
    steps.Replace("RemoveDuplicates", [](LibraryForm&, PhaseState&) {});
    steps.Replace("RefreshDatabase", [](LibraryForm&, PhaseState&) {});
  });
}

// The length sits in the tag's comment in quotes, but is recorded without them: Length='200'
// appears as Length=200 in the difference rows.
std::string Tagged(const std::string& title, int track, const std::string& comment = "Length='200'") {
  return Mp3({title, "Blue Harbour", "Night Tide", track, comment});
}

class VerificationTest : public ::testing::Test {
 protected:
  VerificationTest() {
    rig_.Settings("ReconcileOption=1\n");
    db::Database db = rig_.Open();
    // The track count 9 matches no test's real number of tracks, so a later value shows whether
    // the run recounted the album or left it alone.
    db.ExecuteScript("INSERT INTO Albums (CDJID, Artist, Title, Player, Tracks) VALUES ('A1', 'Blue Harbour', 'Night Tide', 1001, 9)");
  }
  // A track of the album: title, number, length in seconds (-1: none).
  void Track(const std::string& title, int track, int seconds) {
    // The sound file is recorded under the name built from the title, whether or not a test
    // creates that file. A length of 211 is stored as 3 minutes and 31 seconds; a negative one
    // stores -1 in both columns.
    db::Database db = rig_.Open();
    db.ExecuteCommand("INSERT INTO Tracks (CDJID, Title, Track, Minutes, Seconds, SoundFile) VALUES ('A1', ?, ?, ?, ?, ?)",
                      title, track, seconds < 0 ? -1 : seconds / 60, seconds < 0 ? -1 : seconds % 60,
                      (rig_.Music() / kAlbum).string() + "Blue Harbour - " + title + ".mp3");
  }
  Rows Differences() {
    return rig_.Rows("SELECT Track, Field, ID3Value, DBValue, Artist, Album FROM SpinnerID3Differences ORDER BY ID");
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(rig_.Music() / kAlbum / name); }

  ReconcileRig rig_;
};

TEST_F(VerificationTest, DifferencesAreRecordedAndFilesAndRowsFollowTheTag) {
  Track("Night Train (Extended Remix Version 1976)", 2, 200);
  Track("Quiet", 3, 200);
  Track("Twelve", 12, 200);
  Track("03 Harbour Lights", 4, 200);
  Track("Song 1", 5, 211);
  Track("Old", 6, 211);
  Track("Lost", 7, 200);  // the file's name says Lost (Live): not this track
  // The tag holds the first 30 characters of the title, the full width of the field, so this
  // counts as equal.
  rig_.File(std::string(kAlbum) + "Blue Harbour - Night Train (Extended Remix Version 1976).mp3",
            Tagged("Night Train (Extended Remix Ve", 2));
  rig_.File(std::string(kAlbum) + "Blue Harbour - Quiet.mp3", Tagged("quiet", 3));
  // The number differs, 12 against 1, yet no difference row is expected for it: the track simply
  // takes the tag's number.
  rig_.File(std::string(kAlbum) + "Blue Harbour - Twelve.mp3", Tagged("Twelve", 1));
  rig_.File(std::string(kAlbum) + "Blue Harbour - 03 Harbour Lights.mp3", Tagged("Harbour Lights", 4));
  // 213 against 211 seconds is close enough to go unrecorded, while the 214 of Old, 3 seconds off,
  // is recorded. In both cases the database keeps 211.
  rig_.File(std::string(kAlbum) + "Blue Harbour - Song 1.mp3", Tagged("Song #1", 5, "Length='213'"));
  rig_.File(std::string(kAlbum) + "Blue Harbour - Old.mp3", Tagged("Old", 0, "Length='214'"));
  // No track row exists for this file, so its length is compared with an empty value. The
  // verification records that but adds no track.
  rig_.File(std::string(kAlbum) + "Blue Harbour - New.mp3", Tagged("New", 8));
  // A file without any tag yields no difference row.
  rig_.File(std::string(kAlbum) + "Blue Harbour - Plain.mp3", testing::Mp3WithoutTag());
  rig_.File(std::string(kAlbum) + "Blue Harbour - Lost [Live].mp3", Tagged("Lost [Live]", 7));
  // Lies directly in the artist's folder, not in an album's, and yields no row either.
  rig_.File("Blue Harbour/Loose.mp3", Tagged("Loose", 1));

  ASSERT_EQ(VerifyOnly(rig_).result, RunResult::kFinished);
  const std::string a = "|Blue Harbour|Night Tide";
  // The fourth column is taken from the file's name at the time of the check. For Lost [Live] the
  // name has already been cleaned to Lost (Live), which no track row matches, hence the empty
  // length.
  EXPECT_EQ(Differences(), (Rows{"03 Harbour Lights|Song|Harbour Lights|03 Harbour Lights" + a,
                                 "Lost (Live)|Song|Lost [Live]|Lost (Live)" + a,
                                 "Lost (Live)|Comment|Length=200|Length=" + a, "New|Comment|Length=200|Length=" + a,
                                 "Old|Comment|Length=214|Length=211" + a, "Old|Track Number Missing||" + a,
                                 "Song 1|Song|Song #1|Song 1" + a}))
      << "rows in the order of the files";
  // Renamed to the tag's title; kept when the cleaned tag title is the name already.
  EXPECT_TRUE(Exists("Blue Harbour - Harbour Lights.mp3"));
  EXPECT_FALSE(Exists("Blue Harbour - 03 Harbour Lights.mp3"));
  EXPECT_TRUE(Exists("Blue Harbour - Song 1.mp3"));
  EXPECT_TRUE(Exists("Blue Harbour - Lost (Live).mp3"));
  EXPECT_EQ(rig_.Rows("SELECT Title, Track, Minutes, Seconds FROM Tracks ORDER BY ID"),
            (Rows{"Night Train (Extended Remix Version 1976)|2|3|20", "Quiet|3|3|20",
                  "Twelve|1|3|20" /* the tag's number: "1" and "12" differ */, "Harbour Lights|4|3|20",
                  "Song 1|5|3|31", "Old|6|3|31" /* no tag number: the database keeps its own */, "Lost|7|3|20"}));
  // The recorded path has to follow the rename, or the track would point at a file that is gone.
  EXPECT_EQ(rig_.Rows("SELECT SoundFile FROM Tracks WHERE Title = 'Harbour Lights'"),
            Rows{(rig_.Music() / kAlbum).string() + "Blue Harbour - Harbour Lights.mp3"});
}

TEST_F(VerificationTest, TheFolderReconciliationReadsEveryFileOfAFolderWhereTheTagCheckRenamedOne) {
  // The tag check renames the first file: the folder is listed and its tags read again, the others after it too.
  rig_.File(std::string(kAlbum) + "Blue Harbour - 03 Harbour Lights.mp3", Tagged("Harbour Lights", 1));
  rig_.File(std::string(kAlbum) + "Blue Harbour - Quiet.mp3", Tagged("Quiet", 2));
  rig_.File(std::string(kAlbum) + "Blue Harbour - Zebra.mp3", Tagged("Zebra", 3));
  // No step is replaced here, so the refresh after the tag check has to work with the folder as
  // the rename left it.
  ASSERT_EQ(rig_.Run().result, RunResult::kFinished);
  const std::string folder = (rig_.Music() / kAlbum).string();
  EXPECT_EQ(rig_.Rows("SELECT Title, Track, SoundFile FROM Tracks ORDER BY Track"),
            (Rows{"Harbour Lights|1|" + folder + "Blue Harbour - Harbour Lights.mp3",
                  "Quiet|2|" + folder + "Blue Harbour - Quiet.mp3", "Zebra|3|" + folder + "Blue Harbour - Zebra.mp3"}));
  // The prepared count of 9 has been replaced by the number of files.
  EXPECT_EQ(rig_.Rows("SELECT Tracks FROM Albums"), Rows{"3"});
}

TEST_F(VerificationTest, AbortStopsAtTheNextArtistAndTheRunPutsTheMarksBack) {
  Track("Quiet", 3, 200);
  rig_.File(std::string(kAlbum) + "Blue Harbour - 03 Quiet.mp3", Tagged("Quiet", 3));
  const RunOutcome outcome = rig_.Run([](TestSteps& steps) {
    steps.Replace("VerifyID3Tags", [](LibraryForm& run, PhaseState& shared) {
      // Pressed just before the real function is called, so the flag is already set when the first
      // artist comes up. The call below goes to the function itself and not to the replaced step,
      // so it does not recurse.
      AbortFlag::Press();
      VerifyID3Tags(run, shared);
    });
  });
  EXPECT_EQ(outcome.result, RunResult::kAborted);
  EXPECT_EQ(rig_.display.Item(), "1. Verify ID3 for Artist Blue Harbour");
  EXPECT_EQ(Differences(), Rows{}) << "no file of that artist is looked at";
  // Without the abort this file would be renamed to its tag's title, Quiet.
  EXPECT_TRUE(Exists("Blue Harbour - 03 Quiet.mp3"));
  EXPECT_EQ(rig_.Rows("SELECT Tracks FROM Albums"), Rows{"9"}) << "the duplicate removal's marks are put back";
  EXPECT_EQ(rig_.Rows("SELECT Track FROM Tracks"), Rows{"3"});
}

// The expected value is cut to the width, but this is no prefix match: a tag of 29 characters
// fails against a title cut to 30, and Night fails against Night Train, which fits uncut. A width
// of 0 means no cut. Compared as numbers, 03 equals 3.
TEST_F(VerificationTest, ValuesCompareCutToTheFieldWidthWithoutCaseAndNumbersAsNumbers) {
  const struct {
    const char* tag;
    const char* expected;
    int width;
    bool numbers;
    bool equal;
  } cases[] = {
      {"Night Train (Extended Remix Ve", "Night Train (Extended Remix Version 1976)", 30, false, true},
      {"Night Train (Extended Remix V", "Night Train (Extended Remix Version 1976)", 30, false, false},
      {"NIGHT", "night", 30, false, true},
      {"Night", "Night Train", 30, false, false},
      {"Night Train", "Night", 30, false, false},
      {"1", "12", 0, true, false},
      {"03", "3", 0, true, true},
      {"Rock", "rock", 0, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TagValueEquals(c.tag, c.expected, c.width, c.numbers), c.equal) << c.tag << " / " << c.expected;
  }
}

TEST_F(VerificationTest, GenreOfTheDownloadTableAndExcludedArtists) {
  {
    db::Database db = rig_.Open();
    db.ExecuteCommand("INSERT INTO Spinner (Artist, Album, Song, Genre) VALUES ('Blue Harbour', 'Night Tide', 'Jazzy', 'Jazz')");
    // The genre of a file renamed by the check is the one of its new name.
    db.ExecuteCommand("INSERT INTO Spinner (Artist, Album, Song, Genre) VALUES ('Blue Harbour', 'Night Tide', 'Late [Live]', 'Jazz')");
    db.ExecuteCommand("INSERT INTO Spinner (Artist, Album, Song, Genre) VALUES ('Blue Harbour', 'Night Tide', 'Late (Live)', 'Blues')");
  }
  Track("Jazzy", 1, 200);
  Track("Late (Live)", 2, 200);
  rig_.File(std::string(kAlbum) + "Blue Harbour - Jazzy.mp3", Tagged("Jazzy", 1));
  rig_.File(std::string(kAlbum) + "Blue Harbour - Late [Live].mp3", Tagged("Late (Live)", 2));
  // Its tag title Other does not fit the name Hit, so it would be recorded if the artist were not
  // excluded. The list has the name in lower case, so case does not matter.
  rig_.File("Various/Hits/Various - Hit.mp3", Mp3({"Other", "Various", "Hits", 1}));
  rig_.Settings("ExcludeList=various\n");
  ASSERT_EQ(VerifyOnly(rig_).result, RunResult::kFinished);
  // Rock is the genre in the generated tags. For the renamed file it is set against Blues, stored
  // under Late (Live), and not against the Jazz of its old name.
  EXPECT_EQ(Differences(), (Rows{"Jazzy|Genre|Rock|Jazz|Blue Harbour|Night Tide",
                                 "Late (Live)|Genre|Rock|Blues|Blue Harbour|Night Tide"}));
  testing::LogRig log_rig;
  db::Database db = rig_.Open();
  EXPECT_EQ(GetID3Genre(log_rig.log, db, "Blue Harbour", "Night Tide", "Jazzy"), "Jazz");
  // A song without a download row gives an empty genre.
  EXPECT_EQ(GetID3Genre(log_rig.log, db, "Blue Harbour", "Night Tide", "None"), "");
}

TEST_F(VerificationTest, FilesAreDeletedOnlyForAnIdenticalFileOfTheTargetName) {
  // Both Dup files get the same bytes. The bracketed one should be renamed to Dup (x), finds that
  // name taken by an identical file and is removed as a spare copy.
  const std::string same = Tagged("Dup [x]", 1);
  rig_.File(std::string(kAlbum) + "Blue Harbour - Dup [x].mp3", same);
  rig_.File(std::string(kAlbum) + "Blue Harbour - Dup (x).mp3", same);
  // The same clash of names, but the two tags differ in title and number, so neither file may be
  // lost and the refusal is logged.
  rig_.File(std::string(kAlbum) + "Blue Harbour - Other [y].mp3", Tagged("Other [y]", 2));
  rig_.File(std::string(kAlbum) + "Blue Harbour - Other (y).mp3", Tagged("Other (y)", 3));
  ASSERT_EQ(VerifyOnly(rig_).result, RunResult::kFinished);
  EXPECT_FALSE(Exists("Blue Harbour - Dup [x].mp3"));
  EXPECT_TRUE(Exists("Blue Harbour - Dup (x).mp3"));
  EXPECT_TRUE(Exists("Blue Harbour - Other [y].mp3"));
  EXPECT_TRUE(Exists("Blue Harbour - Other (y).mp3"));
  const Rows log = rig_.NewLogLines();
  const std::string folder = (rig_.Music() / kAlbum).string();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "kvoMusic\tVerify ID3: " + folder + "Blue Harbour - Other [y].mp3 keeps its name: " + folder +
                          "Blue Harbour - Other (y).mp3 exists with other content"),
            log.end());
}

TEST_F(VerificationTest, ReportListsEveryDifferenceAndIsReplacedEachRun) {
  // The report alone, on one difference row.
  rig_.Run([](TestSteps& steps) {
    for (const auto name : {"RemoveDuplicates", "VerifyID3Tags", "RefreshDatabase"}) steps.Replace(name, [](LibraryForm&, PhaseState&) {});
    // The row is inserted inside the run, right before the report is written, with a fixed ID and
    // time so that the whole line can be compared.
    steps.Replace("OutputReconcileTable", [](LibraryForm& run, PhaseState&) {
      run.Connection().ExecuteScript(
          "INSERT INTO SpinnerID3Differences (ID, UpdateTime, Artist, Album, Track, Field, ID3Value, DBValue) VALUES "
          "(7, '2026-12-13 21:49:20', 'Blue Harbour', 'Songs, Volume 2', 'Say \"Hi\"', 'Comment', 'Length=215', "
          "'Length=212')");
      OutputReconcileTable(run);
    });
  });
  const std::filesystem::path report = rig_.folder.Path() / "Data/kvoMusic/kvoMusicReconcile.csv";
  // The 24-hour time 21:49:20 becomes 9:49:20 PM. Only fields holding a comma or a quote are put
  // in quotes, with inner quotes doubled, and each field, the last one too, is followed by a
  // comma.
  EXPECT_EQ(test::ReadFile(report),
            "7,12/13/2026 9:49:20 PM,Blue Harbour,\"Songs, Volume 2\",\"Say \"\"Hi\"\"\",Comment,Length=215,Length=212,\n");
  // A run with no differences leaves an empty report.
  rig_.Run([](TestSteps& steps) {
    for (const auto name : {"RemoveDuplicates", "VerifyID3Tags", "RefreshDatabase"}) steps.Replace(name, [](LibraryForm&, PhaseState&) {});
  });
  EXPECT_TRUE(std::filesystem::exists(report));
  EXPECT_EQ(test::ReadFile(report), "");
}

// A title corrected by an editor that writes a new file: its track's record
// fits it no more, and whether another file of the library is that track's
// cannot be told while a folder cannot be read. The file is left as it is
// (its track neither found nor passed by) until a run can tell.
TEST(VerificationOfAFileNoRecordKnows, IsLeftAsItIsWhileAFolderOfTheLibraryCannotBeRead) {
  ReconcileRig rig;
  rig.File("A/B/A - One.mp3", Mp3({"One", "A", "B", 1}), 1);
  rig.File("C/D/C - Two.mp3", Mp3({"Two", "C", "D", 1}), 1);
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  // Gives each track a play count of its own, 10 and 20, so the checks can tell a kept row from
  // one deleted and added anew.
  rig.Open().ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID * 10");
  const std::filesystem::path one = rig.Music() / "A/B/A - One.mp3";
  const std::filesystem::path written = rig.Music() / "A/B/new.part";
  // Written under another name and then moved over the original, so the path stays the same but
  // the file behind it is a new one.
  test::WriteFile(written, Retagged(test::ReadFile(one), {"One More", "A", "B", 1}));
  std::filesystem::rename(written, one);
  std::filesystem::permissions(rig.Music() / "C/D", std::filesystem::perms::none);
  // Drops the lines logged so far, so that the count below covers the second run only.
  rig.NewLogLines();
  {
    // Permission bits do not stop a privileged user. This lifts that override for the block, and
    // the check after it confirms that the folder really cannot be listed.
    const test::WithoutPermissionOverride as_the_owner;
    ASSERT_FALSE(test::CanList(rig.Music() / "C/D"));
    EXPECT_EQ(rig.Run().result, RunResult::kFinishedWithErrors);
  }
  // Made readable again for the third run, which needs the whole library to decide about the file.
  std::filesystem::permissions(rig.Music() / "C/D", std::filesystem::perms::owner_all);
  const Rows log = rig.NewLogLines();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "kvoMusic\tVerify ID3: " + one.string() +
                           " is left as it is: whether its track's recorded file is elsewhere in the library cannot "
                           "be told while a folder of it cannot be read"),
            1)
      << ::testing::PrintToString(log);
  EXPECT_TRUE(std::filesystem::exists(one));
  EXPECT_EQ(rig.Rows("SELECT ID, Title, TimesPlayed FROM Tracks ORDER BY ID"), (Rows{"1|One|10", "2|Two|20"}));
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  EXPECT_TRUE(std::filesystem::exists(rig.Music() / "A/B/A - One More.mp3"));
  // The same row, still with ID 1 and play count 10, has taken the new title, so the track's
  // history survives the edit.
  EXPECT_EQ(rig.Rows("SELECT ID, Title, TimesPlayed FROM Tracks ORDER BY ID"), (Rows{"1|One More|10", "2|Two|20"}));
}

}  // namespace
}  // namespace kvo::maintenance
