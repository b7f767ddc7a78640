/*
 * Runs the ID3Update mode on a prepared database and checks which recorded tag differences are
 * written back to the Spinner and Tracks tables. The difference rows are the input: they are taken
 * artist by artist, matched to their target row and left in place afterwards. A target that is not
 * found is logged and passed over, while a row that fails ends the work for all artists after it.
 */
#include <gtest/gtest.h>

#include "reconcile_rig.h"

namespace kvo::maintenance {
namespace {

using testing::ReconcileRig;
using Rows = std::vector<std::string>;

TEST(ID3UpdateTest, RecordedTagValuesReachTheDatabaseInArtistOrderUntilARowFails) {
  ReconcileRig rig;
  rig.Settings("ID3Update=1\n");
  {
    // The inner block closes this connection before the run starts.
    db::Database db = rig.Open();
    db.ExecuteScript(
        "INSERT INTO Albums (CDJID, Artist, Title, Player) VALUES ('A1', 'Blue Harbour', 'Harbour Lights', 1001),"
        " ('Z1', 'Zed', 'Last', 0);"
        "INSERT INTO Tracks (CDJID, Title, Track, Minutes, Seconds) VALUES ('A1', 'Night Train', 1, -1, -1),"
        " ('A1', 'Day Train', 2, -1, -1), ('Z1', 'End', 1, -1, -1);"
        "INSERT INTO Spinner (Artist, Album, Song, Genre) VALUES ('Blue Harbour', 'Harbour Lights', 'Night Train', 'Rock'),"
        " ('Blue Harbour', 'Harbour Lights', 'Night Train', 'Pop');"
        "INSERT INTO SpinnerID3Differences (Artist, Album, Track, Field, ID3Value, DBValue) VALUES"
        " ('Zed', 'Last', 'End', 'Track', '9', '1'),"
        " ('Mid', 'Way', 'Bad', 'Track', 'x', '1'),"
        " ('Blue Harbour', 'Harbour Lights', 'Night Train', 'Genre', 'Blues', 'Rock'),"
        " ('Blue Harbour', 'Harbour Lights', 'Nowhere', 'Genre', 'Jazz', 'Rock'),"
        " ('Blue Harbour', 'Harbour Lights', 'Night Train', 'Track', '5', '1'),"
        " ('Blue Harbour', 'Harbour Lights', 'Day Train', 'Track', '6', '2'),"
        " ('Blue Harbour', 'Harbour Lights', 'Lost Train', 'Track', '7', '2'),"
        " ('Blue Harbour', 'Harbour Lights', 'Day Train', 'Comment', 'Length=205', 'Length='),"
        " ('Blue Harbour', 'Harbour Lights', 'Night Train', 'Song', 'Other', 'Night Train'),"
        " ('Blue Harbour', 'Harbour Lights', 'Night Train', 'Track Number Missing', '', '');");
  }
  EXPECT_EQ(rig.Run().result, RunResult::kFinishedWithErrors);
  // Two download rows share the same artist, album and song; only the first takes the new genre.
  EXPECT_EQ(rig.Rows("SELECT Genre FROM Spinner ORDER BY ID"), (Rows{"Blues", "Pop"}));
  // Length=205 is split into 3 minutes and 25 seconds. The Song difference leaves the title Night
  // Train as it was. Zed's row was inserted first but is due last, so its track keeps number 1
  // instead of 9.
  EXPECT_EQ(rig.Rows("SELECT Title, Track, Minutes, Seconds FROM Tracks ORDER BY ID"),
            (Rows{"Night Train|5|-1|-1", "Day Train|6|3|25", "End|1|-1|-1"}))
      << "Zed comes after the failing row of Mid";
  EXPECT_EQ(rig.Rows("SELECT COUNT(*) FROM SpinnerID3Differences"), Rows{"10"}) << "the rows are only read";
  const Rows log = rig.NewLogLines();
  // Two targets not found and one failure. The Song and Track Number Missing rows add no line. An
  // ASSERT is used because the indexing below needs all three entries.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0],
            "kvoMusic\tUnable to Find record SELECT * FROM Spinner WHERE Artist = 'Blue Harbour' AND Album = "
            "'Harbour Lights' AND Song = 'Nowhere' in Spinner Table");
  EXPECT_EQ(log[1], "kvoMusic\tUnable to Find Blue Harbour/Lost Train in Tracks Table");
  // Only the start is compared, as the rest is the text of the error raised by Mid's track value
  // x.
  EXPECT_EQ(log[2].rfind("kvoMusic\tUpdateDBfromID3 Line 60 ", 0), 0u) << log[2];
  EXPECT_EQ(rig.display.Item(), "1. Update Database with ID3 for ArtistMid");
}

TEST(ID3UpdateTest, NoRowsChangeNothing) {
  ReconcileRig rig;
  rig.Settings("ID3Update=1\n");
  EXPECT_EQ(rig.Run().result, RunResult::kFinished);
  // The last item shown is still the backup, so no artist was ever announced.
  EXPECT_EQ(rig.display.Item().rfind("Making Backup for file ", 0), 0u) << rig.display.Item();
  EXPECT_EQ(rig.NewLogLines(), Rows{});
}

}  // namespace
}  // namespace kvo::maintenance
