/*
 * Checks how genres are read from download file names and how a maintenance run uses them. The
 * first test calls the naming functions directly. The others put rows in the Spinner table of a
 * LibraryRig, run it with settings text, and then read the table, the genre dictionary or the host
 * log.
 */
#include "maintenance/download/download_genres.h"

#include <gtest/gtest.h>

#include "library_rig.h"

namespace kvo::maintenance {
namespace {

using testing::LibraryRig;
using testing::TestSteps;

// The code stands between hyphens in the base name, as rock does in 000-rock-000.rm. An empty
// code, from "000--000.rm", is still a code and differs from nullopt, which means the name has
// none.
TEST(DownloadGenres, CodeOfAFileName) {
  const struct {
    const char* filename;
    std::optional<std::string> code;
  } cases[] = {
      {"rtsp://downloads.kvomusic.local/spinlinks/000-rock-000.rm", "rock"},
      {"000-alternative rock-000", "alternative rock"},
      {"C:\\Spin\\000-jazz-000.rm", "jazz"},
      {"000--000.rm", ""},
      {"000-rock.rm", std::nullopt},
      {"track", std::nullopt},
      {"rtsp://a-b-c/track.rm", std::nullopt},  // only the base name counts
  };
  for (const auto& c : cases) EXPECT_EQ(GenreCode(c.filename), c.code) << c.filename;
  EXPECT_EQ(DownloadFileName("blues"), "rtsp://downloads.kvomusic.local/spinlinks/000-blues-000.rm");
  EXPECT_EQ(GenreCode(DownloadFileName("blues")), "blues");
}

// A null genre is filled from the file name, or with "other" if that is null or has no code; an
// empty genre is not null and stays. Dictionary keys are artist, album and song run together, and
// the first row wins: rows 1, 3 and 4 all make "ABS", which keeps jazz. Letter case counts, so
// "abs" is a key of its own.
TEST(DownloadGenres, EveryRunFillsNullGenresAndTheDictionary) {
  LibraryRig rig;
  rig.Db().ExecuteScript(
      "INSERT INTO Spinner (Artist, Album, Song, Genre, Filename) VALUES"
      " ('A', 'B', 'S', NULL, 'rtsp://h/spinlinks/000-jazz-000.rm'),"
      " ('E', 'F', 'G', '', 'rtsp://h/spinlinks/000-rock-000.rm'),"
      " ('A', 'B', 'S', 'rock', 'x'),"
      " ('AB', NULL, 'S', 'blues', 'x'),"
      " ('N', 'N', 'N', NULL, NULL),"
      " ('T', 'T', 'T', NULL, 'rtsp://h/spinlinks/000-rock.rm'),"
      " ('a', 'b', 's', 'soul', 'x')");
  std::unordered_map<std::string, std::string> dictionary;
  const RunOutcome outcome = rig.Run("MakeRemote=1\n", [&](TestSteps& steps) {
    // Takes the place of a step of the run to copy the dictionary from the form, which is at hand
    // only inside a step.
    steps.Replace("MakeRemote", [&](LibraryForm& f, PhaseState&) { dictionary = f.GenreDictionary(); });
  });
  EXPECT_EQ(outcome.result, RunResult::kFinished);
  EXPECT_EQ(dictionary, (std::unordered_map<std::string, std::string>{
                            {"ABS", "jazz"}, {"EFG", ""}, {"NNN", "other"}, {"TTT", "other"}, {"abs", "soul"}}));
  db::Database db = rig.Db();
  db::Statement genres = db.Prepare("SELECT Genre FROM Spinner ORDER BY ID");
  std::vector<std::string> stored;
  while (genres.Step()) stored.push_back(genres.IsNull(0) ? "null" : genres.GetText(0));
  EXPECT_EQ(stored, (std::vector<std::string>{"jazz", "", "rock", "blues", "other", "other", "soul"}));
  EXPECT_TRUE(rig.LogLines().empty());
}

TEST(DownloadGenres, EmptyTableAndMissingTable) {
  LibraryRig rig;
  const std::vector<std::string> no_mode{"kvoMusic\tno mode is set: nothing was done"};
  EXPECT_EQ(rig.Run("").result, RunResult::kFinished);
  EXPECT_EQ(rig.LogLines(), no_mode) << "an empty download table logs nothing";
  // Clears the first run's lines, so that the count and indexes below cover the second run alone.
  std::filesystem::remove(rig.folder.Path() / "Logs" / "host.log");
  rig.Db().ExecuteScript("DROP TABLE Spinner");
  EXPECT_EQ(rig.Run("").result, RunResult::kFinishedWithErrors) << "the failure is logged and the run goes on";
  ASSERT_EQ(rig.LogLines().size(), 2u);
  // A table the library lacks is named, with what makes it.
  EXPECT_EQ(rig.LogLines()[0], "kvoMusic\tcannot read table Spinner of " + (rig.folder.Path() / "lib.db").string() +
                                   ": no such table: Spinner: kvohost makes the tables a library lacks when it next "
                                   "starts");
  EXPECT_EQ(rig.LogLines()[1], no_mode[0]);
}

}  // namespace
}  // namespace kvo::maintenance
