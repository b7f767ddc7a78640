#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "common/text.h"
#include "maintenance/download/download_table_upkeep.h"
#include "maintenance/phase_state/reconcile_marks.h"
#include "maintenance/reconcile/folder_reconcile.h"
#include "maintenance/reconcile/track_rows.h"
#include "maintenance/window/abort_flag.h"
#include "reconcile_rig.h"
#include "support/permission_override.h"

namespace kvo::maintenance {
namespace {

using testing::Mp3;
using testing::ReconcileRig;
using testing::Tag;
using testing::TestSteps;
using Rows = std::vector<std::string>;

constexpr const char* kNoTagCheck = "ID3Reconcile=0\n";

std::string Harbour(const std::string& title, int track, const std::string& comment = "") {
  return Mp3({title, "Blue Harbour", "Night Tide", track, comment});
}

TEST(FolderReconcileTest, FirstRunAddsOwnAlbumsAndTracksFromTheFolders) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  rig.File("Blue Harbour/Night Tide/Blue Harbour - Lights.mp3", Harbour("Lights", 2, "Length='215'"), 1);
  rig.File("Blue Harbour/Night Tide/Blue Harbour - Anchor.mp3", Harbour("Anchor", 1), 2);
  rig.File("Blue Harbour/Night Tide/notes.txt", "not music", 3);
  rig.File("Blue Harbour/Loose - File.mp3", Harbour("Loose", 1));  // in an artist folder: ignored
  rig.File("Nova/Gold/Nova - Sunrise.MP3", Mp3({"Sunrise", "Nova", "Gold", 7}), 1);
  std::filesystem::create_directories(rig.Music() / "Nova" / "Empty");

  EXPECT_EQ(rig.Run().result, RunResult::kFinished);
  EXPECT_EQ(rig.Tracks(), (Rows{"Blue Harbour/Night Tide/Blue Harbour - Anchor.mp3|1|Anchor|Night Tide",
                                "Blue Harbour/Night Tide/Blue Harbour - Lights.mp3|2|Lights|Night Tide",
                                "Nova/Gold/Nova - Sunrise.MP3|1|Sunrise.MP3|Gold"}));
  EXPECT_EQ(rig.Rows("SELECT CDJID, Title, Artist, Player, Tracks, Minutes, LocationValid, FrameOffset, \"Group\", "
                     "DateAdded, DateReleased FROM Albums ORDER BY ID"),
            (Rows{"252E671073EC0001|Night Tide|Blue Harbour|1001|2|-1|1|-1|-1|2026-12-13 21:00:00|1899-12-30 00:00:00",
                  "252E671073EC0002|Gold|Nova|1001|1|-1|1|-1|-1|2026-12-13 21:00:00|1899-12-30 00:00:00"}));
  EXPECT_EQ(rig.Rows("SELECT Title, Artist, Minutes, Seconds, Notes, \"Group\", NeverPlay FROM Tracks ORDER BY Title"),
            (Rows{"Anchor|Blue Harbour|-1|-1|Album: Night Tide|0|0", "Lights|Blue Harbour|3|35|Album: Night Tide|0|0",
                  "Sunrise.MP3|Nova|-1|-1|Album: Gold|0|0"}));
  // The tag's 7 is above Gold's one file: the number comes from the date order.
  EXPECT_EQ(rig.NewLogLines(), Rows{});
}

TEST(FolderReconcileTest, SecondRunFollowsNewChangedMovedAndDeletedFiles) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  rig.File("Nova/Gold/Nova - One.mp3", Mp3({"One", "Nova", "Gold", 1}), 1);
  rig.File("Nova/Gold/Nova - Two.mp3", Mp3({"Two", "Nova", "Gold", 2}), 2);
  rig.File("Nova/Gold/Nova - Three.mp3", Mp3({"Three", "Nova", "Gold", 3}), 3);
  rig.File("Nova/Blue/Nova - Gone.mp3", Mp3({"Gone", "Nova", "Blue", 1}), 1);
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  {
    db::Database db = rig.Open();
    db.ExecuteCommand("UPDATE Tracks SET TimesPlayed = 9 WHERE Title = 'One'");
    // Another player's album with the same title and artist is never matched.
    db.ExecuteCommand("INSERT INTO Albums (CDJID, Title, Artist, Player, Tracks) VALUES ('JUKE1', 'Gold', 'Nova', 0, 5)");
  }
  std::filesystem::rename(rig.Music() / "Nova/Gold/Nova - Two.mp3", rig.Music() / "Nova/Gold/Nova - Deux.mp3");
  std::filesystem::create_directories(rig.Music() / "Nova/Silver");
  std::filesystem::rename(rig.Music() / "Nova/Gold/Nova - Three.mp3", rig.Music() / "Nova/Silver/Nova - Three.mp3");
  std::filesystem::remove_all(rig.Music() / "Nova/Blue");
  rig.File("Nova/Gold/Nova - Four.mp3", Mp3({"Four", "Nova", "Gold", 3}), 4);

  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  EXPECT_EQ(rig.Tracks(), (Rows{"Nova/Gold/Nova - Deux.mp3|2|Deux|Gold", "Nova/Gold/Nova - Four.mp3|3|Four|Gold",
                                "Nova/Gold/Nova - One.mp3|1|One|Gold", "Nova/Silver/Nova - Three.mp3|1|Three|Silver"}));
  EXPECT_EQ(rig.Rows("SELECT TimesPlayed FROM Tracks WHERE Title = 'One'"), Rows{"9"}) << "history kept";
  EXPECT_EQ(rig.Rows("SELECT CDJID, Title, Player, Tracks FROM Albums ORDER BY ID"),
            (Rows{"252E671073EC0002|Gold|1001|3", "JUKE1|Gold|0|5", "252E671073EC0003|Silver|1001|1"}))
      << "Blue has no file left and is deleted with its track";
}

TEST(FolderReconcileTest, AMovedLibraryKeepsOneRowPerFileAtItsNewPath) {
  ReconcileRig rig;
  rig.Settings("");  // the tag check runs: it finds the rows by album and title before the walk
  rig.File("A/B/A - x.mp3", Mp3({"x", "A", "B", 2}), 2);
  rig.File("A/B/A - y.mp3", Mp3({"y", "A", "B", 1}), 1);
  rig.File("A/C/A - z.mp3", Mp3({"z", "A", "C", 1}), 1);
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  rig.Open().ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID * 10");
  const std::string query = "SELECT ID, Track, Title, TimesPlayed, CDJID, SoundFile FROM Tracks ORDER BY ID";
  Rows moved_rows;
  for (std::string row : rig.Rows(query)) moved_rows.push_back(ReplaceAll(row, rig.Music().string(), "/Moved"));
  const Rows albums = rig.Rows("SELECT * FROM Albums ORDER BY ID");

  const std::filesystem::path moved = rig.folder.Path() / "Moved";
  std::filesystem::rename(rig.Music(), moved);
  rig.Settings("", moved);
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(rig.Run().result, RunResult::kFinished);
    Rows rows;
    for (std::string row : rig.Rows(query)) rows.push_back(ReplaceAll(row, moved.string(), "/Moved"));
    EXPECT_EQ(rows, moved_rows) << "run " << run;
    EXPECT_EQ(rig.Rows("SELECT * FROM Albums ORDER BY ID"), albums) << "run " << run;
  }
}

TEST(FolderReconcileTest, NamesThatDifferOnlyInLetterCaseHaveRowsOfTheirOwn) {
  // The tracks in byte order (the database orders paths without letter case).
  const auto tracks_of = [](ReconcileRig& rig) {
    Rows rows = rig.Tracks();
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  ReconcileRig rig;
  rig.Settings("");
  rig.File("A/Odd/A - Case.mp3", Mp3({"Case", "A", "Odd", 1}), 1);
  rig.File("A/Odd/A - CASE.mp3", Mp3({"CASE", "A", "Odd", 2}), 2);
  rig.File("A/odd/A - x.mp3", Mp3({"x", "A", "odd", 1}), 3);
  const Rows tracks = {"A/Odd/A - CASE.mp3|2|CASE|Odd", "A/Odd/A - Case.mp3|1|Case|Odd", "A/odd/A - x.mp3|1|x|odd"};
  const Rows albums = {"252E671073EC0001|Odd|2", "252E671073EC0002|odd|1"};
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(rig.Run().result, RunResult::kFinished);
    EXPECT_EQ(tracks_of(rig), tracks) << "run " << run;
    EXPECT_EQ(rig.Rows("SELECT CDJID, Title, Tracks FROM Albums ORDER BY ID"), albums) << "run " << run;
  }
  // Renamed in letter case only, a file and a folder keep their rows.
  rig.Open().ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID");
  const Rows ids = rig.Rows("SELECT ID FROM Tracks ORDER BY ID");
  std::filesystem::rename(rig.Music() / "A/Odd/A - Case.mp3", rig.Music() / "A/Odd/A - cAsE.mp3");
  std::filesystem::rename(rig.Music() / "A/odd", rig.Music() / "A/ODD");
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(rig.Run().result, RunResult::kFinished);
    EXPECT_EQ(tracks_of(rig), (Rows{"A/ODD/A - x.mp3|1|x|ODD", "A/Odd/A - CASE.mp3|2|CASE|Odd", "A/Odd/A - cAsE.mp3|1|cAsE|Odd"}))
        << "run " << run;
    EXPECT_EQ(rig.Rows("SELECT ID FROM Tracks WHERE TimesPlayed = ID ORDER BY ID"), ids) << "the same rows, run " << run;
    EXPECT_EQ(rig.Rows("SELECT CDJID, Title, Tracks FROM Albums ORDER BY ID"),
              (Rows{"252E671073EC0001|Odd|2", "252E671073EC0002|ODD|1"}))
        << "run " << run;
  }
}

TEST(FolderReconcileTest, NumbersGoByTagThenByDate) {
  const struct {
    const char* name;
    std::vector<int> tags;  // tag track numbers of files 1..n, oldest first
    Rows numbers;           // the numbers they get
    Rows missing;           // log lines
  } cases[] = {
      {"tags 1 to n are kept", {2, 1, 3}, {"2", "1", "3"}, {}},
      {"two claim 3: the older keeps it, the younger gets the lowest free", {3, 3, 1}, {"3", "2", "1"}, {}},
      {"0, none and above the count are numbered by date", {0, 9, 2}, {"1", "3", "2"}, {}},
  };
  for (const auto& c : cases) {
    ReconcileRig rig;
    rig.Settings(kNoTagCheck);
    for (std::size_t i = 0; i < c.tags.size(); ++i) {
      const std::string title = "T" + std::to_string(i + 1);
      rig.File("A/B/A - " + title + ".mp3", Mp3({title, "A", "B", c.tags[i]}), static_cast<int>(i));
    }
    ASSERT_EQ(rig.Run().result, RunResult::kFinished) << c.name;
    EXPECT_EQ(rig.Rows("SELECT Track FROM Tracks ORDER BY Title"), c.numbers) << c.name;
  }
}

TEST(FolderReconcileTest, RerunKeepsTheNumbersOfFoundTracksAndReportsMissingNumbers) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  rig.File("A/B/A - x.mp3", Mp3({"x", "A", "B", 1}), 5);
  rig.File("A/B/A - y.mp3", Mp3({"y", "A", "B", 2}), 1);
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  EXPECT_EQ(rig.Rows("SELECT Title, Track FROM Tracks ORDER BY Title"), (Rows{"x|1", "y|2"}));
  // Found again (marked 0 by the duplicate removal): each keeps its stored
  // number, though the date order would give the younger file 2.
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  EXPECT_EQ(rig.Rows("SELECT Title, Track FROM Tracks ORDER BY Title"), (Rows{"x|1", "y|2"}));

  // A flat group of .mp3 files only counts them; a lone track's number beyond them is reported.
  ReconcileRig flat;
  flat.Settings(std::string(kNoTagCheck) + "FlatStructure=1\n");
  flat.File("Nova_Sunrise.mp3", Mp3({"Sunrise", "Nova", "Gold", 1}), 1);
  flat.File("Nova_notes.txt", "text", 2);
  ASSERT_EQ(flat.Run().result, RunResult::kFinished);
  EXPECT_EQ(flat.Rows("SELECT Title, Tracks FROM Albums"), Rows{"Gold|1"});
  flat.NewLogLines();
  {
    db::Database db = flat.Open();
    db.ExecuteCommand("UPDATE Albums SET Tracks = 3");
  }
  // An album whose stored count differs is set to the files found; nothing is reported missing.
  ASSERT_EQ(flat.Run().result, RunResult::kFinished);
  EXPECT_EQ(flat.Rows("SELECT Title, Tracks FROM Albums"), Rows{"Gold|1"});
}

TEST(FolderReconcileTest, FlatLayoutGroupsByArtistAndTagAlbum) {
  ReconcileRig rig;
  rig.Settings(std::string(kNoTagCheck) + "FlatStructure=1\n");
  rig.File("Nova_Sunrise.mp3", testing::Mp3WithoutTag(), 1);
  rig.File("Nova_Live_Dusk.mp3", Mp3({"Dusk", "Nova", "Best_Of", 1}), 2);
  rig.File("Nova_Noon.mp3", Mp3({"Noon", "Nova", "", 2}), 3);
  rig.File("Solo.mp3", Mp3({"Solo", "X", "Y", 1}), 4);              // no "_": ignored
  rig.File("Sub/Nova_Deep.mp3", Mp3({"Deep", "Nova", "Z", 1}), 5);  // subfolder: ignored
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  EXPECT_EQ(rig.Tracks(), (Rows{"Nova_Live_Dusk.mp3|1|Dusk|Best_Of", "Nova_Noon.mp3|1|Noon|", "Nova_Sunrise.mp3|1|Sunrise|Unknown"}));
  EXPECT_EQ(rig.Rows("SELECT Artist, Title, Tracks FROM Albums ORDER BY ID"),
            (Rows{"Nova|Best_Of|1", "Nova||1", "Nova|Unknown|1"}));
}

TEST(FolderReconcileTest, SoundFilesMatchAsLiteralTextWithoutLetterCase) {
  ReconcileRig rig;
  rig.Settings(std::string(kNoTagCheck) + "FlatStructure=1\n");
  rig.File("Nova_Sun.mp3", Mp3({"Sun", "Nova", "Gold", 1}), 1);
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  {
    // The stored path differs in letter case and sits below another prefix
    // (a path rewritten for another computer): still the same track.
    db::Database db = rig.Open();
    db.ExecuteCommand("UPDATE Tracks SET SoundFile = ?, TimesPlayed = 4", "//server" + rig.Music().string() + "/NOVA_SUN.MP3");
  }
  // "_" in the new name matches only itself: NovaXSun.mp3 is not the stored Nova_Sun.mp3.
  rig.File("NovaX_Sun.mp3", Mp3({"Sun", "NovaX", "Gold", 1}), 2);
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  EXPECT_EQ(rig.Rows("SELECT Artist, TimesPlayed FROM Tracks ORDER BY ID"), (Rows{"Nova|4", "NovaX|0"}));
}

TEST(FolderReconcileTest, OwnTracksAreThoseOfAnOwnCDJIDInAnyLetterCase) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  rig.File("A/B/A - x.mp3", Mp3({"x", "A", "B", 1}), 1);
  const std::string y = rig.File("A/B/A - y.mp3", Mp3({"y", "A", "B", 2}), 2).string();
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  {
    db::Database db = rig.Open();
    db.ExecuteCommand("UPDATE Tracks SET CDJID = lower(CDJID), TimesPlayed = 5 WHERE Title = 'x'");
    // y's own row is gone; rows of its file that no own album holds are never taken for it.
    db.ExecuteCommand("DELETE FROM Tracks WHERE Title = 'y'");
    db.ExecuteCommand("INSERT INTO Albums (CDJID, Title, Artist, Player) VALUES ('JUKE', 'B', 'A', 0)");
    db.ExecuteCommand("INSERT INTO Tracks (CDJID, Track, SoundFile) VALUES (NULL, 7, ?), ('juke', 8, ?)", y, y);
  }
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  // x's row is found and its CDJID written as its album spells it.
  EXPECT_EQ(rig.Rows("SELECT CDJID, Track, Title, TimesPlayed FROM Tracks ORDER BY ID"),
            (Rows{"252E671073EC0001|1|x|5", "null|7|null|null", "juke|8|null|null", "252E671073EC0001|2|y|0"}));
  EXPECT_EQ(rig.Rows("SELECT CDJID, Tracks FROM Albums ORDER BY ID"), (Rows{"252E671073EC0001|2", "JUKE|null"}));
  EXPECT_EQ(rig.NewLogLines(), Rows{});
}

TEST(FolderReconcileTest, ARowSharedByTwoTracksGoesToTheFirstTrackWhateverTheWalkOrder) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  const std::string x = rig.File("A/B/A - x.mp3", Mp3({"x", "A", "B", 1}), 2).string();
  const std::string y = rig.File("A/B/A - y.mp3", Mp3({"y", "A", "B", 2}), 1).string();
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  {
    // Rows in ID order: x, y (its file is older, so the walk meets it first),
    // then a second row of x's file. After y the walk meets x: the row after
    // y's holds x's path, but the first row of x's file is the one found.
    db::Database db = rig.Open();
    db.ExecuteCommand("DELETE FROM Tracks");
    db.ExecuteCommand(
        "INSERT INTO Tracks (CDJID, Track, Title, Artist, SoundFile, TimesPlayed) VALUES "
        "('252E671073EC0001', 1, 'x', 'A', ?, 1), ('252E671073EC0001', 2, 'y', 'A', ?, 2), "
        "('252E671073EC0001', 1, 'x', 'A', ?, 3)",
        x, y, x);
  }
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  EXPECT_EQ(rig.Rows("SELECT Title, TimesPlayed FROM Tracks ORDER BY ID"), (Rows{"x|1", "y|2"}));
}

TEST(FolderReconcileTest, AnOwnTrackStoredAsNumberZeroIsSweptWhenNothingElseChanged) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  rig.File("A/B/A - x.mp3", Mp3({"x", "A", "B", 1}), 1);
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  std::int64_t unnumbered = 0;
  {
    // A track of the own album without a file, numbered 0, whose mark a phase
    // before the folder reconciliation took away: only its stored 0 sweeps it.
    db::Database db = rig.Open();
    db.ExecuteCommand("INSERT INTO Tracks (CDJID, Track, SoundFile) VALUES ('252E671073EC0001', 0, '/gone.mp3')");
    unnumbered = db.LastInsertRowId();
  }
  rig.Settings("");  // the tag check runs (here: the phase that takes the mark away)
  ASSERT_EQ(rig.Run([&](TestSteps& steps) {
                 steps.Replace("VerifyID3Tags", [&](LibraryForm&, PhaseState& shared) { shared.marks.TrackSet(unnumbered); });
               })
                .result,
            RunResult::kFinished);
  EXPECT_EQ(rig.Rows("SELECT Title, Track FROM Tracks ORDER BY ID"), (Rows{"x|1"}));
}

TEST(FolderReconcileTest, DownloadRowsFollowTheTracksAsTheFolderReconciliationLeftThem) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  rig.File("A/B/A - x.mp3", Mp3({"x", "A", "B", 1}), 1);
  // The folder reconciliation's reading of the tables serves the download
  // table only while no row changed since: rows it added, or another
  // connection's rows, are read again.
  std::string another;
  const auto with_download_rows = [&](TestSteps& steps) {
    steps.Replace("PopulateSpinnerTracks", [&](LibraryForm& run, PhaseState& shared) {
      if (!another.empty()) {
        db::Database other = rig.Open();
        other.ExecuteCommand("INSERT INTO Tracks (CDJID, Title) VALUES ('252E671073EC0001', ?)", another);
      }
      PopulateSpinnerTracks(run, shared);
    });
  };
  const std::string songs = "SELECT Album, Song FROM Spinner ORDER BY ID";
  ASSERT_EQ(rig.Run(with_download_rows).result, RunResult::kFinished);
  EXPECT_EQ(rig.Rows(songs), (Rows{"B|x"}));

  rig.File("A/B/A - y.mp3", Mp3({"y", "A", "B", 2}), 2);
  ASSERT_EQ(rig.Run(with_download_rows).result, RunResult::kFinished);
  EXPECT_EQ(rig.Rows(songs), (Rows{"B|x", "B|y"}));

  another = "z";
  ASSERT_EQ(rig.Run(with_download_rows).result, RunResult::kFinished);
  EXPECT_EQ(rig.Rows(songs), (Rows{"B|x", "B|y", "B|z"}));

  another.clear();
  ASSERT_EQ(rig.Run(with_download_rows).result, RunResult::kFinished);
  EXPECT_EQ(rig.Rows(songs), (Rows{"B|x", "B|y", "B|z"}));
}

TEST(FolderReconcileTest, ExcludedArtistsAreSkippedAndSwept) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  rig.File("Various/Hits/Various - A.mp3", Mp3({"A", "Various", "Hits", 1}));
  rig.File("Nova/Gold/Nova - B.mp3", Mp3({"B", "Nova", "Gold", 1}));
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  ASSERT_EQ(rig.Rows("SELECT COUNT(*) FROM Tracks"), Rows{"2"});
  rig.Settings(std::string(kNoTagCheck) + "ExcludeList= Nova,VARIOUS\n");
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  EXPECT_EQ(rig.Rows("SELECT Title FROM Albums"), Rows{"Gold"}) << "an entry with a leading blank matches nothing";
}

TEST(FolderReconcileTest, DuplicateRemovalRoundsAndMarks) {
  ReconcileRig rig;
  {
    db::Database db = rig.Open();
    db.ExecuteScript(
        "INSERT INTO Albums (CDJID, Player, Tracks) VALUES ('D1', 1001, 2), ('d1', 0, 3), ('D1', 5, 1),"
        " ('D2', 0, 1), ('D2', 0, 1), ('OWN', 1001, 4), ('JUKE', 0, 7);"
        "INSERT INTO Tracks (CDJID, Track, SoundFile) VALUES ('D1', 1, '/x'), ('D2', 1, '/y'), ('OWN', 3, '/z'),"
        " ('OWN', 4, ''), ('OWN', 5, NULL), ('JUKE', 2, ''), ('NONE', 6, '/w'), ('own', 9, '/v'), ('own', 10, ''),"
        " (X'4F574E', 11, '');");  // a CDJID in other letters is the album's; a blob one never is
  }
  rig.Settings("");
  // The rows (CDJID and stored value) as the phases after the duplicate removal see them: marked ones as 0.
  Rows albums;
  Rows tracks;
  rig.Run([&](TestSteps& steps) {
    steps.Replace("VerifyID3Tags", [](LibraryForm&, PhaseState&) {});
    // Stop before the sweep: the marks are looked at here.
    steps.Replace("RefreshDatabase", [&](LibraryForm& run, PhaseState& shared) {
      db::Statement album_rows = run.Connection().Prepare("SELECT ID, CDJID, Tracks FROM Albums ORDER BY ID");
      while (album_rows.Step()) {
        const bool marked = shared.marks.AlbumMarked(album_rows.GetInt(0));
        albums.push_back(album_rows.GetText(1) + "|" + (marked ? "0" : album_rows.GetText(2)));
      }
      db::Statement track_rows = run.Connection().Prepare("SELECT ID, CDJID, Track, SoundFile FROM Tracks ORDER BY ID");
      while (track_rows.Step()) {
        const bool marked = shared.marks.TrackMarked(track_rows.GetInt(0));
        tracks.push_back(track_rows.GetText(1) + "|" + (marked ? "0" : track_rows.GetText(2)) + "|" +
                         track_rows.GetText(3));
      }
      EXPECT_TRUE(shared.marks.Pending());
    });
  });
  EXPECT_EQ(albums, (Rows{"OWN|0", "JUKE|7"}));
  EXPECT_EQ(tracks, (Rows{"OWN|0|/z", "JUKE|2|", "NONE|6|/w", "own|0|/v", "OWN|11|"}));

  // The run ended before the sweep: the stored values are as they were.
  EXPECT_EQ(rig.NewLogLines(), Rows{"kvoMusic\tReconcile ended before the folder tracks were swept: own album track "
                                    "counts and track numbers are put back as they were"});
  EXPECT_EQ(rig.Rows("SELECT CDJID, Tracks FROM Albums ORDER BY ID"), (Rows{"OWN|4", "JUKE|7"}));
  EXPECT_EQ(rig.Rows("SELECT CDJID, Track FROM Tracks ORDER BY ID"),
            (Rows{"OWN|3", "JUKE|2", "NONE|6", "own|9", "OWN|11"}));
}

TEST(FolderReconcileTest, RunsThatEndBeforeTheSweepPutTheMarksBack) {
  enum class Root {
    kKept,
    kFile,
    kEmpty,
    kNoMusicFile
  };
  const struct {
    const char* name;
    Root root;
    const char* log;  // the first line the run logs, with the music folder's path where "%" stands
  } cases[] = {
      {"Abort in the walk", Root::kKept, nullptr},
      {"library root not a folder", Root::kFile, "kvoMusic\tRefreshDatabase, No folder at library root "},
      // An unmounted disk or a share not connected yet leaves an empty folder, or nearly so.
      {"library root empty", Root::kEmpty,
       "kvoMusic\tReconcile: the library folder % holds no music file; no album or track is deleted this run"},
      {"library root without a music file", Root::kNoMusicFile,
       "kvoMusic\tReconcile: the library folder % holds no music file; no album or track is deleted this run"},
  };
  for (const auto& c : cases) {
    ReconcileRig rig;
    rig.Settings(kNoTagCheck);
    rig.File("Nova/Gold/Nova - One.mp3", Mp3({"One", "Nova", "Gold", 1}), 1);
    rig.File("Nova/Gold/Nova - Two.mp3", Mp3({"Two", "Nova", "Gold", 2}), 2);
    ASSERT_EQ(rig.Run().result, RunResult::kFinished);
    std::filesystem::remove(rig.Music() / "Nova/Gold/Nova - Two.mp3");
    rig.NewLogLines();
    if (c.root != Root::kKept) std::filesystem::remove_all(rig.Music());
    if (c.root == Root::kFile) test::WriteFile(rig.Music(), "not a folder");  // set, but names no folder
    if (c.root == Root::kEmpty) std::filesystem::create_directories(rig.Music());
    if (c.root == Root::kNoMusicFile) {
      std::filesystem::create_directories(rig.Music() / "lost+found");
      std::filesystem::create_directories(rig.Music() / "Nova" / "Gold");
      test::WriteFile(rig.Music() / "Nova" / "Gold" / "folder.jpg", "cover");
      test::WriteFile(rig.Music() / ".mounted-here", "");
    }
    const bool abort_in_walk = c.root == Root::kKept;
    const RunOutcome outcome = rig.Run([&](TestSteps& steps) {
      if (abort_in_walk) {
        steps.Replace("VerifyID3Tags", [](LibraryForm&, PhaseState&) {});
        steps.Replace("PopulateGenre", [](LibraryForm&, PhaseState&) {});
        steps.Replace("RefreshDatabase", [](LibraryForm& run, PhaseState& shared) {
          AbortFlag::Press();
          RefreshDatabase(run, shared);
        });
      }
    });
    EXPECT_EQ(outcome.result, abort_in_walk ? RunResult::kAborted : RunResult::kFinishedWithErrors) << c.name;
    EXPECT_EQ(rig.Rows("SELECT Title, Track FROM Tracks ORDER BY Title"), (Rows{"One|1", "Two|2"})) << c.name;
    EXPECT_EQ(rig.Rows("SELECT Tracks FROM Albums"), Rows{"2"}) << c.name;
    const Rows log = rig.NewLogLines();
    ASSERT_FALSE(log.empty()) << c.name;
    EXPECT_EQ(log.back(),
              "kvoMusic\tReconcile ended before the folder tracks were swept: own album track counts and track "
              "numbers are put back as they were")
        << c.name;
    if (c.log != nullptr) {
      const std::string first = ReplaceAll(c.log, "%", rig.Music().string());
      EXPECT_EQ(log.front().rfind(first, 0), 0u) << c.name << ": " << log.front();
    }
  }
}

TEST(FolderReconcileTest, EmptyLibraryFoldersWithoutOwnAlbumsOrBesideOthers) {
  // Nothing to lose: an empty library and no own album is no reason to stop.
  {
    ReconcileRig rig;
    rig.Settings(kNoTagCheck);
    EXPECT_EQ(rig.Run().result, RunResult::kFinished);
    EXPECT_EQ(rig.NewLogLines(), Rows{});
  }
  // Flat layout, and one empty library folder among several (LibraryDepthOption).
  const struct {
    const char* name;
    const char* settings;
    const char* file;
    const char* emptied;  // the folder (below the music folder) left empty
  } cases[] = {
      {"flat", "FlatStructure=1\n", "Nova_One.mp3", ""},
      {"one library folder of two", "LibraryDepthOption=1\n", "Disk1/Nova/Gold/Nova - One.mp3", "/Disk1"},
  };
  for (const auto& c : cases) {
    ReconcileRig rig;
    rig.Settings(std::string(kNoTagCheck) + c.settings);
    rig.File(c.file, Mp3({"One", "Nova", "Gold", 1}), 1);
    rig.File("Disk2/Ann/Blue/Ann - Two.mp3", Mp3({"Two", "Ann", "Blue", 1}), 1);
    ASSERT_EQ(rig.Run().result, RunResult::kFinished) << c.name;
    const Rows rows = rig.Rows("SELECT Title FROM Tracks ORDER BY Title");
    ASSERT_FALSE(rows.empty()) << c.name;
    rig.NewLogLines();
    const std::filesystem::path emptied = rig.Music().string() + c.emptied;
    std::filesystem::remove_all(emptied);
    std::filesystem::create_directories(emptied);
    EXPECT_EQ(rig.Run().result, RunResult::kFinishedWithErrors) << c.name;
    EXPECT_EQ(rig.Rows("SELECT Title FROM Tracks ORDER BY Title"), rows) << c.name;
    const Rows log = rig.NewLogLines();
    ASSERT_FALSE(log.empty()) << c.name;
    EXPECT_EQ(log.front(), "kvoMusic\tReconcile: the library folder " + emptied.string() +
                               " holds no music file; no album or track is deleted this run")
        << c.name;
  }
}

TEST(FolderReconcileTest, BadFilesAreLoggedAndPassedOver) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  rig.File("A/B/A - short.mp3", "tiny", 1);
  rig.File("A/B/A - odd.mp3", Mp3({"odd\x81", "A", "B", 1}), 2);
  rig.File("A/B/A - bad\xFFname.mp3", Mp3({"bad", "A", "B", 1}), 3);
  rig.File("A/B/A - good.mp3", Mp3({"good", "A", "B", 1}), 4);
  const std::string folder = (rig.Music() / "A/B").string() + "/";
  const std::string bad_name = "kvoMusic\tReconcile skipped " + folder + "A - bad\xC3\xBFname.mp3: the name is not valid UTF-8";
  const std::string short_file = "kvoMusic\tReconcile skipped " + folder + "A - short.mp3: the file is shorter than 128 bytes";
  const std::string odd_tag = "kvoMusic\tReconcile reads the tag of " + folder +
                              "A - odd.mp3 with \"?\" for the bytes in it that Windows-1252 does not define";
  // The odd tag is read once, when its file enters the library.
  const Rows logged[] = {{bad_name, odd_tag, short_file}, {bad_name, short_file}};
  // The album counts only the files it adds: no number is missing, in this
  // run or the next. A tag with bytes Windows-1252 leaves undefined is read
  // with "?" for them: its file enters the library.
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(rig.Run().result, RunResult::kFinishedWithErrors);
    EXPECT_EQ(rig.Tracks(), (Rows{"A/B/A - good.mp3|2|good|B", "A/B/A - odd.mp3|1|odd|B"}));
    EXPECT_EQ(rig.Rows("SELECT Tracks FROM Albums"), Rows{"2"});
    EXPECT_EQ(rig.NewLogLines(), logged[run - 1]) << "run " << run;
  }
}

TEST(FolderReconcileTest, FilesOfManyFoldersAreReadAheadAndReportedInWalkOrder) {
  // Enough album folders for the tag check to read them on several threads.
  ReconcileRig rig;
  Rows tracks;
  Rows log;
  for (int n = 0; n < 60; ++n) {
    const std::string artist = "Artist " + std::to_string(100 + n / 3);
    const std::string album = "Album " + std::to_string(n % 3);
    const std::string folder = artist + "/" + album + "/";
    rig.File(folder + artist + " - good.mp3", Mp3({"good", artist, album, 1, "Length='60'"}), 1);
    tracks.push_back(folder + artist + " - good.mp3|1|good|" + album);
    if (n % 7 == 3) {
      rig.File(folder + artist + " - short.mp3", "tiny", 2);
      log.push_back("kvoMusic\tReconcile skipped " + (rig.Music() / folder).string() + artist +
                    " - short.mp3: the file is shorter than 128 bytes");
    }
  }
  ASSERT_EQ(rig.Run().result, RunResult::kFinishedWithErrors);
  std::sort(tracks.begin(), tracks.end());
  EXPECT_EQ(rig.Tracks(), tracks);
  EXPECT_EQ(rig.NewLogLines(), log);
  EXPECT_EQ(rig.Rows("SELECT COUNT(*) FROM SpinnerID3Differences"), Rows{"60"});  // each file's length
}

TEST(FolderReconcileTest, TagWithABarInAFieldGivesNoValues) {
  const struct {
    const char* name;
    const char* settings;
    const char* file;
    int second_run_lines;  // a file with a track row: reported by the tag check, which reads its tag
  } cases[] = {
      {"with the tag check", "", "A/B/A - pipe.mp3", 1},
      {"without the tag check", kNoTagCheck, "A/B/A - pipe.mp3", 0},
      {"flat layout", "FlatStructure=1\nID3Reconcile=0\n", "A_pipe.mp3", 1},
  };
  for (const auto& c : cases) {
    ReconcileRig rig;
    rig.Settings(c.settings);
    rig.File(c.file, Mp3({"x|y", "A", "B", 3, "Length='200'"}), 1);
    const std::string line = "kvoMusic\tReconcile reads no values from the tag of " + (rig.Music() / c.file).string() +
                             ": a field holds \"|\"";
    ASSERT_EQ(rig.Run().result, RunResult::kFinished) << c.name;
    EXPECT_EQ(rig.Rows("SELECT Title, Track, Minutes, Seconds FROM Tracks"), Rows{"pipe|1|-1|-1"}) << c.name;
    EXPECT_EQ(rig.Rows("SELECT COUNT(*) FROM SpinnerID3Differences"), Rows{"0"}) << c.name;
    EXPECT_EQ(rig.NewLogLines(), Rows{line}) << c.name;
    ASSERT_EQ(rig.Run().result, RunResult::kFinished) << c.name;
    EXPECT_EQ(rig.Rows("SELECT Title, Track FROM Tracks"), Rows{"pipe|1"}) << c.name;
    EXPECT_EQ(rig.NewLogLines(), Rows(static_cast<std::size_t>(c.second_run_lines), line)) << c.name;
  }
}

TEST(FolderReconcileTest, LibraryFoldersThatAreGoneOrCannotBeLookedAtKeepTheirRows) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    void (*unplug)(const fs::path& music, const fs::path& mount);
    const char* line;  // the log line's folder, below the rig's folder
  } cases[] = {
      {"a listed folder that is gone", [](const fs::path&, const fs::path& mount) { fs::remove_all(mount / "Disk2"); },
       "/Mount/Disk2 is missing or cannot be read"},
      {"a listed folder below a folder that cannot be looked at",
       [](const fs::path&, const fs::path& mount) { fs::permissions(mount, fs::perms::none); },
       "/Mount/Disk2 is missing or cannot be read"},
      {"the root's own folders gone",
       [](const fs::path& music, const fs::path& mount) {
         fs::remove_all(music / "Disk1");
         fs::remove(music / "folders.txt");
         fs::remove_all(mount);
       },
       "/Music holds no music file"},
  };
  for (const auto& c : cases) {
    ReconcileRig rig;
    rig.Settings(std::string(kNoTagCheck) + "LibraryDepthOption=1\n");
    const fs::path mount = rig.folder.Path() / "Mount";
    rig.File("Disk1/A/B/A - one.mp3", Mp3({"one", "A", "B", 1}), 1);
    test::WriteFile(mount / "Disk2/C/D/C - two.mp3", Mp3({"two", "C", "D", 1}));
    // A list of folders, with a line of notes that names no folder.
    rig.File("folders.txt", (mount / "Disk2").string() + "\nmy disks, as of May\n");
    ASSERT_EQ(rig.Run().result, RunResult::kFinished) << c.name;
    const Rows rows = rig.Rows("SELECT Title, Track FROM Tracks ORDER BY Title");
    ASSERT_EQ(rows, (Rows{"one|1", "two|1"})) << c.name;
    EXPECT_EQ(rig.NewLogLines(), Rows{}) << c.name;

    c.unplug(rig.Music(), mount);
    {
      const test::WithoutPermissionOverride as_the_owner;  // root, too, is refused a folder without permissions
      ASSERT_EQ(rig.Run().result, RunResult::kFinishedWithErrors) << c.name;
    }
    if (fs::exists(mount)) fs::permissions(mount, fs::perms::owner_all);
    EXPECT_EQ(rig.Rows("SELECT Title, Track FROM Tracks ORDER BY Title"), rows) << c.name;
    const Rows log = rig.NewLogLines();
    ASSERT_FALSE(log.empty()) << c.name;
    EXPECT_EQ(log.front(), "kvoMusic\tReconcile: the library folder " + rig.folder.Path().string() + c.line +
                               "; no album or track is deleted this run")
        << c.name;
  }
}

TEST(FolderReconcileTest, ATagWithBytesWindows1252LeavesUndefinedIsReadWithQuestionMarks) {
  ReconcileRig rig;
  rig.Settings("");  // the tag check runs too: it passes the file over, its name stays
  // "Álvaro" in UTF-8, as common tools write a tag: its second byte is 0x81.
  const std::filesystem::path file =
      rig.File("A/B/A - Álvaro.mp3", Mp3({"\xC3\x81lvaro", "A", "B", 1, "Length='61'"}), 1);
  const std::string note = "kvoMusic\tReconcile reads the tag of " + file.string() +
                           " with \"?\" for the bytes in it that Windows-1252 does not define";
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(rig.Run().result, RunResult::kFinished) << "run " << run;
    EXPECT_EQ(rig.Rows("SELECT Title, Track, Minutes, Seconds, SoundFile FROM Tracks"),
              Rows{"Álvaro|1|1|1|" + file.string()})
        << "run " << run;
    EXPECT_EQ(rig.NewLogLines(), Rows{note}) << "once a run, run " << run;
    EXPECT_EQ(rig.Rows("SELECT Field FROM SpinnerID3Differences"), Rows{}) << "run " << run;
  }
}

TEST(FolderReconcileTest, UnreadableFolderKeepsEveryRow) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  rig.File("A/B/A - one.mp3", Mp3({"one", "A", "B", 1}), 1);
  rig.File("C/D/C - two.mp3", Mp3({"two", "C", "D", 1}), 1);
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  std::filesystem::permissions(rig.Music() / "A/B", std::filesystem::perms::none);
  {
    const test::WithoutPermissionOverride as_the_owner;  // root, too, is refused the folder
    ASSERT_FALSE(test::CanList(rig.Music() / "A/B"));
    ASSERT_EQ(rig.Run().result, RunResult::kFinishedWithErrors);
  }
  std::filesystem::permissions(rig.Music() / "A/B", std::filesystem::perms::owner_all);
  EXPECT_EQ(rig.Rows("SELECT Title, Track FROM Tracks ORDER BY Title"), (Rows{"one|1", "two|1"}));
}

TEST(FolderReconcileTest, ACopyThatHasRowsTwiceKeepsOnlyTheRowsOfItsFiles) {
  // A library copied and reconciled before rows followed their files: a row
  // for each file of the copy, and one for each of the old copy, kept.
  for (const char* settings : {"", kNoTagCheck}) {
    ReconcileRig rig;
    rig.Settings(settings);
    rig.File("A/B/A - x.mp3", Mp3({"x", "A", "B", 1}), 1);
    rig.File("A/B/A - y.mp3", Mp3({"y", "A", "B", 2}), 2);
    ASSERT_EQ(rig.Run().result, RunResult::kFinished) << settings;
    const std::filesystem::path copy = rig.folder.Path() / "Copy";
    std::filesystem::copy(rig.Music(), copy, std::filesystem::copy_options::recursive);
    rig.Open().ExecuteCommand(
        "INSERT INTO Tracks (CDJID, Track, Title, Artist, SoundFile, TimesPlayed) SELECT CDJID, Track, Title, Artist, "
        "replace(SoundFile, ?, ?), 5 FROM Tracks",
        rig.Music().string(), copy.string());
    rig.Settings(settings, copy);
    for (int run = 1; run <= 2; ++run) {
      ASSERT_EQ(rig.Run().result, RunResult::kFinished) << settings;
      EXPECT_EQ(rig.Rows("SELECT ID, Track, TimesPlayed, SoundFile FROM Tracks ORDER BY ID"),
                (Rows{"3|1|5|" + (copy / "A/B/A - x.mp3").string(), "4|2|5|" + (copy / "A/B/A - y.mp3").string()}))
          << settings << " run " << run;
    }
  }
}

TEST(FolderReconcileTest, ALibraryFolderReachedTwiceIsWalkedOnce) {
  // A subfolder of the root that links to a disk, and a list line naming the disk.
  ReconcileRig rig;
  rig.Settings("LibraryDepthOption=1\n");
  const std::filesystem::path disk = rig.folder.Path() / "Disk";
  test::WriteFile(disk / "A/B/A - x.mp3", Mp3({"x", "A", "B", 1}));
  std::filesystem::create_directory_symlink(disk, rig.Music() / "Disk");
  rig.File("list.txt", disk.string() + "\n");
  const std::string note = "kvoMusic\tReconcile: the library folder " + disk.string() + " is " +
                           (rig.Music() / "Disk").string() + " by another path: its files are taken once";
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(rig.Run().result, RunResult::kFinished);
    EXPECT_EQ(rig.Tracks(), Rows{"Disk/A/B/A - x.mp3|1|x|B"}) << "run " << run;
    EXPECT_EQ(rig.NewLogLines(), Rows{note}) << "run " << run;
  }
}

TEST(FolderReconcileTest, TitlesComeFromTheFileNameOnly) {
  const struct {
    const char* path;
    bool flat;
    const char* title;
  } cases[] = {
      {"/m/Nova/Gold/Nova - Sunrise.mp3", false, "Sunrise"},
      {"/m/Nova/Gold/Nova - Sunrise.MP3", false, "Sunrise.MP3"},
      {"/m/Nova - Live/Gold/Sunrise.mp3", false, "Sunrise"},
      {"/m/Nova/Gold/Nova - A - B.mp3", false, "A - B"},
      {"/m/Nova_Live_Sunrise.mp3", true, "Sunrise"},
      {"/m_x/Sunrise.mp3", true, "Sunrise"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetTrackName(c.path, c.flat), c.title) << c.path;
  EXPECT_EQ(LengthInComment("Length='215'"), 215);
  EXPECT_EQ(LengthInComment("Length='abc'"), -1);
  EXPECT_EQ(LengthInComment("Length='215"), -1);
  EXPECT_EQ(LengthInComment("Length='40000'"), -1);
}

// An album gains a file dated before its other files (a copy that kept its
// date, an unpacked archive, a second hard link): the walk meets it first and
// adds its row while the album's other files hold rows found before. Each
// file keeps its own row and history, and the new one gets one of its own.
// (Run under the address and thread sanitizers, this case reads no memory a
// new row freed.)
TEST(FolderReconcileTest, AnAlbumGainingAnOlderFileKeepsEveryRowItHad) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(ReconcileRig&)> add;
    Rows tracks;  // path|number|title|album
  } cases[] = {
      {"a new song dated before the others",
       [](ReconcileRig& rig) { rig.File("Nova/Gold/Nova - Early.mp3", Mp3({"Early", "Nova", "Gold", 0}), 1); },
       {"Nova/Gold/Nova - Early.mp3|4|Early|Gold", "Nova/Gold/Nova - One.mp3|1|One|Gold",
        "Nova/Gold/Nova - Three.mp3|3|Three|Gold", "Nova/Gold/Nova - Two.mp3|2|Two|Gold"}},
      {"a copy that kept its date",
       [](ReconcileRig& rig) {
         fs::copy_file(rig.Music() / "Nova/Gold/Nova - One.mp3", rig.Music() / "Nova/Gold/Nova - One again.mp3");
         fs::last_write_time(rig.Music() / "Nova/Gold/Nova - One again.mp3",
                             fs::last_write_time(rig.Music() / "Nova/Gold/Nova - One.mp3") - std::chrono::hours(1));
       },
       // The older file's tag number goes first.
       {"Nova/Gold/Nova - One again.mp3|1|One again|Gold", "Nova/Gold/Nova - One.mp3|4|One|Gold",
        "Nova/Gold/Nova - Three.mp3|3|Three|Gold", "Nova/Gold/Nova - Two.mp3|2|Two|Gold"}},
      {"a second hard link",
       [](ReconcileRig& rig) {
         fs::create_hard_link(rig.Music() / "Nova/Gold/Nova - Three.mp3", rig.Music() / "Nova/Gold/Nova - A Three.mp3");
       },
       // One date: the name that comes first goes first.
       {"Nova/Gold/Nova - A Three.mp3|3|A Three|Gold", "Nova/Gold/Nova - One.mp3|1|One|Gold",
        "Nova/Gold/Nova - Three.mp3|4|Three|Gold", "Nova/Gold/Nova - Two.mp3|2|Two|Gold"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReconcileRig rig;
    rig.Settings(kNoTagCheck);
    rig.File("Nova/Gold/Nova - One.mp3", Mp3({"One", "Nova", "Gold", 1}), 5);
    rig.File("Nova/Gold/Nova - Two.mp3", Mp3({"Two", "Nova", "Gold", 2}), 6);
    rig.File("Nova/Gold/Nova - Three.mp3", Mp3({"Three", "Nova", "Gold", 3}), 7);
    ASSERT_EQ(rig.Run().result, RunResult::kFinished);
    rig.Open().ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID * 10");
    const Rows history = rig.Rows("SELECT ID, TimesPlayed, SoundFile FROM Tracks ORDER BY ID");
    c.add(rig);
    for (int run = 1; run <= 2; ++run) {
      ASSERT_EQ(rig.Run().result, RunResult::kFinished) << "run " << run;
      EXPECT_EQ(rig.Tracks(), c.tracks) << "run " << run;
      EXPECT_EQ(rig.Rows("SELECT ID, TimesPlayed, SoundFile FROM Tracks WHERE ID <= 3 ORDER BY ID"), history)
          << "run " << run;
      EXPECT_EQ(rig.Rows("SELECT TimesPlayed FROM Tracks WHERE ID > 3"), Rows{"0"}) << "run " << run;
    }
  }
}

// Ctrl-C while the folders are walked: the reason names the step the run
// stopped in (the step list has moved to the next already), and nothing is
// deleted.
// A tag editor renamed an album's folder and the album field of its files,
// writing new files: no record knows them, and the album follows them by
// their titles and track numbers where they are all its files, in one folder.
TEST(FolderReconcileTest, AnAlbumWhoseFilesAllLeftForOneFolderByTitleAndNumberKeepsItsRowsUnlessThatIsAGuess) {
  const struct Case {
    const char* name;
    std::vector<std::string> folders;                // where the album's files are written anew
    std::vector<std::pair<std::string, int>> songs;  // title and track number of each file there
    bool kept;                                       // the album keeps its ID and its tracks their rows
  } cases[] = {
      {"one folder, every song with its number", {"Nova/Golden"}, {{"One", 1}, {"Two", 2}}, true},
      {"two folders alike", {"Nova/Golden", "Nova/Gilded"}, {{"One", 1}, {"Two", 2}}, false},
      {"a song more", {"Nova/Golden"}, {{"One", 1}, {"Two", 2}, {"Three", 3}}, false},
      {"a song less", {"Nova/Golden"}, {{"One", 1}}, false},
      {"another number", {"Nova/Golden"}, {{"One", 1}, {"Two", 3}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReconcileRig rig;
    rig.Settings(kNoTagCheck);
    rig.File("Nova/Gold/Nova - One.mp3", Mp3({"One", "Nova", "Gold", 1}), 1);
    rig.File("Nova/Gold/Nova - Two.mp3", Mp3({"Two", "Nova", "Gold", 2}), 2);
    ASSERT_EQ(rig.Run().result, RunResult::kFinished);
    rig.Open().ExecuteCommand("UPDATE Tracks SET TimesPlayed = ID * 10");
    std::filesystem::remove_all(rig.Music() / "Nova/Gold");
    for (const std::string& folder : c.folders) {
      const std::string album = std::filesystem::path(folder).filename().string();
      for (const auto& [title, number] : c.songs) {
        rig.File(folder + "/Nova - " + title + ".mp3", Mp3({title, "Nova", album, number}), number);
      }
    }
    ASSERT_EQ(rig.Run().result, RunResult::kFinished);
    const Rows kept = rig.Rows(
        "SELECT a.ID || '|' || a.Title || '|' || t.Title || '|' || t.TimesPlayed FROM Tracks t "
        "JOIN Albums a ON a.CDJID = t.CDJID WHERE a.ID = 1 ORDER BY t.ID");
    if (c.kept) {
      EXPECT_EQ(kept, (Rows{"1|Golden|One|10", "1|Golden|Two|20"}));
    } else {
      EXPECT_EQ(kept, Rows{});
      EXPECT_EQ(rig.Rows("SELECT COUNT(*) FROM Tracks WHERE TimesPlayed > 0"), Rows{"0"});
    }
  }
}

TEST(FolderReconcileTest, CtrlCDuringTheWalkNamesTheStepItStoppedIn) {
  ReconcileRig rig;
  rig.Settings(kNoTagCheck);
  rig.File("Nova/Gold/Nova - One.mp3", Mp3({"One", "Nova", "Gold", 1}), 1);
  rig.File("Ann/Blue/Ann - Two.mp3", Mp3({"Two", "Ann", "Blue", 1}), 1);
  ASSERT_EQ(rig.Run().result, RunResult::kFinished);
  std::filesystem::remove_all(rig.Music() / "Ann");
  const RunOutcome outcome = rig.Run([](TestSteps& steps) {
    steps.Replace("RefreshDatabase", [](LibraryForm& form, PhaseState& shared) {
      AbortFlag::Press();
      RefreshDatabase(form, shared);
    });
  });
  EXPECT_EQ(outcome.result, RunResult::kAborted);
  EXPECT_EQ(outcome.reason.rfind("aborted by Ctrl-C in step \"4. Add Folder Tracks to Library\": ", 0), 0u)
      << outcome.reason;
  EXPECT_EQ(rig.Rows("SELECT COUNT(*) FROM Tracks"), Rows{"2"});
}

}  // namespace
}  // namespace kvo::maintenance
