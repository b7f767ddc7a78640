/*
 * Checks the upkeep of the download tables against the music library. One part adds library tracks
 * and artists that Spinner and SpinnerArtist lack; the other removes Spinner rows without a sound
 * file in the library and merges those that name the same song. Each test fills the tables by
 * script, runs the steps through a LibraryRig and compares the rows in ID order, so the order of
 * adding is checked too.
 */
#include "maintenance/download/download_table_upkeep.h"

#include <gtest/gtest.h>

#include "library_rig.h"

namespace kvo::maintenance {
namespace {

using testing::LibraryRig;
using testing::TestSteps;

// Four of the five tracks are added: "Known" already has a row that differs only in letter case,
// and that row keeps its play count and nulls. Lengths are in seconds: 3:25 gives 205, -1:-1 gives
// 0, and 1 minute with null seconds gives 60. The album "Silver" has no tracks and so adds no row.
TEST(DownloadTableUpkeep, LibraryTracksAndArtistsJoinTheDownloadTablesOnce) {
  LibraryRig rig;
  rig.Db().ExecuteScript(
      "INSERT INTO Albums (CDJID, Artist, Title) VALUES ('C1', 'Blue Harbour', 'Night Tide'), ('C2', 'Nova', 'Gold'),"
      " ('C3', NULL, 'Untitled'), ('C4', 'Nova', 'Silver');"
      "INSERT INTO Tracks (CDJID, Title, Minutes, Seconds) VALUES ('C1', 'Harbour Lights', 3, 25),"
      " ('C1', 'Tide', -1, -1), ('C2', 'Sunrise', 4, 0), ('C3', NULL, 1, NULL), ('C2', 'Known', 2, 0);"
      "INSERT INTO Spinner (Artist, Album, Song, Filename, Genre, Playcount) VALUES"
      " ('NOVA', 'gold', 'known', 'rtsp://h/spinlinks/000-blues-000.rm', 'jazz', 7);"
      "INSERT INTO SpinnerArtist (Artist, ArtistID) VALUES ('nova', '12')");
  const std::string settings = "Reconcile=1\nLibraryRoot=" + rig.P("Library") + "\n";
  const auto only = LibraryRig::Only({"PopulateSpinnerTracks", "PopulateSpinnerArtist"});
  EXPECT_EQ(rig.Run(settings, only).result, RunResult::kFinished);
  EXPECT_TRUE(rig.LogLines().empty()) << rig.LogLines()[0];
  const std::string host = "rtsp://downloads.kvomusic.local/spinlinks/000-";
  const std::string now = testing::kRigTimeText;
  const std::vector<std::string> spinner = {
      "NOVA|gold|known|7|null|null|" + std::string("rtsp://h/spinlinks/000-blues-000.rm") + "|jazz|null|0|0",
      "Blue Harbour|Night Tide|Harbour Lights|0||205|" + host + "other-000.rm|other|" + now + "|0|0",
      // The artist's first row is now the one just added.
      "Blue Harbour|Night Tide|Tide|0||0|" + host + "other-000.rm|other|" + now + "|0|0",
      // The genre from the artist's first file name, whatever its Genre says.
      "Nova|Gold|Sunrise|0||240|" + host + "blues-000.rm|blues|" + now + "|0|0",
      "null|Untitled|null|0||60|" + host + "other-000.rm|other|" + now + "|0|0",
  };
  const std::string query =
      "SELECT Artist, Album, Song, Playcount, Playlist, Length, Filename, Genre, DownloadTime, Exclude, Include FROM "
      "Spinner ORDER BY ID";
  EXPECT_EQ(rig.Rows(query), spinner);
  // "Nova" is not added, since "nova" is there already and keeps its ArtistID. The null artist
  // gets a row like the others.
  const std::vector<std::string> artists = {"nova|12|null|null", "null|0||", "Blue Harbour|0||"};
  const std::string artist_query = "SELECT Artist, ArtistID, ShortBio, LongBio FROM SpinnerArtist ORDER BY ID";
  EXPECT_EQ(rig.Rows(artist_query), artists);

  // A second run adds nothing, null parts included.
  EXPECT_EQ(rig.Run(settings, only).result, RunResult::kFinished);
  // The track with null artist and title is the telling one: in SQL null = null is not true, so a
  // plain comparison would miss its row and add it again.
  EXPECT_EQ(rig.Rows(query), spinner);
  EXPECT_EQ(rig.Rows(artist_query), artists);
}

// Every matching pair of track and album makes a row. "One" and "Five" each match both C1 and c1
// and give two rows, "Two" gives one, and "Three" and "Four" give none, which makes five. They
// come in track order, then album order.
TEST(DownloadTableUpkeep, TracksJoinTheirAlbumsByCDJIDWithoutLetterCase) {
  LibraryRig rig;
  // Two albums share C1 in two letter cases; a null CDJID or one without an album joins nothing.
  rig.Db().ExecuteScript(
      "INSERT INTO Albums (CDJID, Artist, Title) VALUES ('C1', 'Nova', 'Gold'), ('c1', 'Nova', 'Gold Live'),"
      " ('C2', 'Ray', 'Blue'), (NULL, 'None', 'Null');"
      "INSERT INTO Tracks (CDJID, Title) VALUES ('c1', 'One'), ('C2', 'Two'), (NULL, 'Three'), ('C9', 'Four'),"
      " ('C1', 'Five');");
  const std::string settings = "Reconcile=1\nLibraryRoot=" + rig.P("Library") + "\n";
  EXPECT_EQ(rig.Run(settings, LibraryRig::Only({"PopulateSpinnerTracks"})).result, RunResult::kFinished);
  EXPECT_EQ(rig.Rows("SELECT Artist, Album, Song FROM Spinner ORDER BY ID"),
            (std::vector<std::string>{"Nova|Gold|One", "Nova|Gold Live|One", "Ray|Blue|Two", "Nova|Gold|Five",
                                      "Nova|Gold Live|Five"}));
}

// The artist, album and song of a row are matched with the folders and file names of the sound
// files. "Moonrise" and the null song have no file and go. The three Harbour Lights rows differ at
// most in letter case and become one, which keeps the first row's spelling and the sum of the play
// counts, 2 + 3 + 4 = 9.
TEST(DownloadTableUpkeep, RefreshRemovesUnbackedRowsAndMergesDuplicates) {
  LibraryRig rig;
  rig.Db().ExecuteScript(
      "INSERT INTO Tracks (SoundFile) VALUES ('/m/Library/Blue Harbour/Night Tide/Blue Harbour - Harbour Lights.mp3'),"
      " ('/m/Library/Nova/Gold/Nova - Sunrise.mp3');"
      "INSERT INTO Spinner (Artist, Album, Song, Playcount) VALUES"
      " ('Blue Harbour', 'Night Tide', 'Harbour Lights', 2), ('Nova', 'Gold', NULL, 1),"
      " ('blue harbour', 'night tide', 'harbour lights', 3), ('Nova', 'Gold', 'Moonrise', 1),"
      " ('Blue Harbour', 'Night Tide', 'Harbour Lights', 4), ('Nova', 'Gold', 'Sunrise', 5)");
  // RefreshSpinner needs a form, so it is called in place of a step that the setting switches on.
  EXPECT_EQ(rig.Run("MakeRemote=1\n",
                    [](TestSteps& steps) { steps.Replace("MakeRemote", [](LibraryForm& f, PhaseState&) { RefreshSpinner(f); }); })
                .result,
            RunResult::kFinished);
  EXPECT_TRUE(rig.LogLines().empty()) << rig.LogLines()[0];
  EXPECT_EQ(rig.Rows("SELECT Artist, Song, Playcount FROM Spinner ORDER BY ID"),
            (std::vector<std::string>{"Blue Harbour|Harbour Lights|9", "Nova|Sunrise|5"}));
  // The last item shown is the merging of duplicates.
  EXPECT_EQ(rig.item, "2. Remove Download Track Duplicates");
}

}  // namespace
}  // namespace kvo::maintenance
