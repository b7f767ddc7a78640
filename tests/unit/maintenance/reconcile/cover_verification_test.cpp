/*
 * Checks the step that matches album rows with cover images on disk. A test writes image files
 * below a library and a cover folder, inserts albums, runs RefreshAlbumCovers alone and then
 * compares the stored paths and the log. Stored covers that are gone are cleared or replaced,
 * albums without one gain a matching file, and images that fit no album are reported. With no
 * albums, or after an abort, nothing is changed or logged.
 */
#include "maintenance/reconcile/cover_verification.h"

#include <gtest/gtest.h>

#include "library_rig.h"

namespace kvo::maintenance {
namespace {

using testing::LibraryRig;
using testing::TestSteps;

class CoverVerificationTest : public ::testing::Test {
 protected:
  RunOutcome Run(const std::string& more = "") {
    // The extra settings are spliced in before LibraryRoot, so they must end with a line break.
    return rig_.Run("Reconcile=1\n" + more + "LibraryRoot=" + rig_.P("Library") + "\nAlbumCoverFolder=" +
                        rig_.P("Covers") + "\n",
                    LibraryRig::Only({"RefreshAlbumCovers"}));
  }
  std::vector<std::string> Covers() { return rig_.Rows("SELECT Artist, ImageFile FROM Albums ORDER BY ID"); }

  LibraryRig rig_;
};

TEST_F(CoverVerificationTest, AlbumsAreCheckedAndListedCoversPlaced) {
  const auto image = [&](const std::string& relative) { rig_.folder.Write(relative, "image bytes"); };
  // "notfnd.jpg" and "NotFnd.jpg" differ only in letter case, so the test needs a file system that
  // keeps such names apart.
  for (const char* name : {"A - B.jpg", "a - b.GIF", "A - B - C.jpg", "Ghost - None.jpg", "notfnd.jpg", "NotFnd.jpg",
                           "Nova - Gold.jpg", "O'Neil - Live.jpg", "Pale - Moon.jpeg", "notes.txt"}) {
    image(std::string("Covers/") + name);
  }
  for (const char* path : {"Library/A/B/A - B.gif", "Library/Blue/Tide/folder.jpg", "Library/Red/Sea/folder.jpg",
                           "Library/X/Covers/X - Y.jpg"}) {
    image(path);
  }
  // The albums start in different states: no cover, an empty one, a path that no longer exists,
  // and a path that is right. The paths that exist are bound as parameters because they depend on
  // the rig's folder.
  rig_.Db().ExecuteCommand(
      "INSERT INTO Albums (Artist, Title, ImageFile) VALUES ('A', 'B', NULL), ('Nova', 'Gold', '/old/place/Nova - Gold.jpg'),"
      " ('Lost', 'Gone', '/x/missing.jpg'), ('Blue', 'Tide', ?), ('Red', 'Sea', ?), ('O''Neil', 'Live', "
      "'/old/oneil - live.jpg'), ('Pale', 'Moon', ''), ('A', 'B - C', NULL), ('X', 'Y', NULL)",
      rig_.P("Library/Blue/Tide/folder.jpg"), rig_.P("Library/Red/Sea/folder.jpg"));

  // Covers without an album or with a badly formed name are logged but do not count as errors.
  EXPECT_EQ(Run().result, RunResult::kFinished);
  // "Lost" ends with an empty string because its stored file is gone and no other fits, while "X"
  // was null and stays null. "A - B - C.jpg" goes to artist "A" with the title "B - C".
  EXPECT_EQ(Covers(), (std::vector<std::string>{
                          // The album folder's .gif sorts before the cover folder's .jpg.
                          "A|" + rig_.P("Library/A/B/A - B.gif"),
                          "Nova|" + rig_.P("Covers/Nova - Gold.jpg"),
                          "Lost|",
                          // A name in several folders: each album keeps its own.
                          "Blue|" + rig_.P("Library/Blue/Tide/folder.jpg"),
                          "Red|" + rig_.P("Library/Red/Sea/folder.jpg"),
                          "O'Neil|" + rig_.P("Covers/O'Neil - Live.jpg"),
                          "Pale|" + rig_.P("Covers/Pale - Moon.jpeg"),
                          "A|" + rig_.P("Covers/A - B - C.jpg"),
                          // An album folder named as the cover folder is not searched.
                          "X|null",
                      }));
  const std::string in = "kvoMusic\tAlbum Cover ";
  // The lines come in the order of the file names. Nothing is logged for "notfnd.jpg", though
  // "NotFnd.jpg" is reported, nor for "notes.txt", nor for Nova, whose stored path was only
  // corrected.
  EXPECT_EQ(rig_.LogLines(),
            (std::vector<std::string>{
                in + "A - B - C.jpg added to Albums database",
                in + "A - B.gif added to Albums database",
                in + "A - B.jpg is in directory but does not match " + rig_.P("Library/A/B/A - B.gif") + " in Albums database",
                in + "Ghost - None.jpg is in directory but does not have this artist/album in Albums database",
                in + "NotFnd.jpg filename is not of correct Artist - Album format",
                in + "Pale - Moon.jpeg added to Albums database",
            }));
  EXPECT_EQ(rig_.item, "3. Add New Covers to Database");
}

TEST_F(CoverVerificationTest, AlbumGoneBeforeItsCoverIsSaved) {
  rig_.folder.Write("Covers/Ghost - Vanish.jpg", "image bytes");
  db::Database db = rig_.Db();
  db.ExecuteScript(
      "INSERT INTO Albums (Artist, Title) VALUES ('Ghost', 'Vanish');"
      // The row is found, but its update changes nothing, as when another
      // program deleted it in between.
      "CREATE TRIGGER vanish BEFORE UPDATE OF ImageFile ON Albums BEGIN SELECT RAISE(IGNORE); END;");
  // Read back from the table because the expected log line names the album by its ID.
  const std::string id = db.ExecuteScalar("SELECT ID FROM Albums")->AsText();
  EXPECT_EQ(Run().result, RunResult::kFinishedWithErrors);
  EXPECT_EQ(rig_.LogLines(), std::vector<std::string>{"kvoMusic\tAlbum cover record ID " + id +
                                                      " could not be found on second read"});
}

TEST_F(CoverVerificationTest, NothingWithoutAlbumsOrWhenAborted) {
  rig_.folder.Write("Covers/Ghost - None.jpg", "image bytes");
  EXPECT_EQ(Run().result, RunResult::kFinished);
  EXPECT_TRUE(rig_.LogLines().empty());
  // rfind with position 0 tests for a prefix: the last item shown is still that of the backup, so
  // the step ended before it showed one of its own.
  EXPECT_EQ(rig_.item.rfind("Making Backup", 0), 0u) << "no folder was scanned: " << rig_.item;

  rig_.Db().ExecuteScript("INSERT INTO Albums (Artist, Title, ImageFile) VALUES ('Lost', 'Gone', '/x/missing.jpg')");
  // Calls the rig directly because Run takes no function for changing the steps.
  rig_.Run("Reconcile=1\nLibraryRoot=" + rig_.P("Library") + "\nAlbumCoverFolder=" + rig_.P("Covers") + "\n",
           [](TestSteps& steps) {
             LibraryRig::Only({"RefreshAlbumCovers"})(steps);
             steps.Replace("RefreshAlbumCovers", [](LibraryForm& f, PhaseState& shared) {
               // Set right before the real step is called. Without the abort the missing file
               // would be cleared from the row, as for "Lost" in the first test, so the unchanged
               // path proves that the step stopped in time.
               f.Abort().Set();
               RefreshAlbumCovers(f, shared);
             });
           });
  EXPECT_EQ(Covers(), std::vector<std::string>{"Lost|/x/missing.jpg"});
  EXPECT_TRUE(rig_.LogLines().empty());
}

}  // namespace
}  // namespace kvo::maintenance
