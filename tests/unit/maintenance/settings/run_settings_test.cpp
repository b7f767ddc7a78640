/*
 * Checks how the text of the [Corvane] section in kvoMusic.ini turns into a RunSettings, and how
 * ChooseMode then picks a single run mode from those values. The fixture writes the section into
 * its own host folder, and the tests read it back through the host: once with nothing stored, once
 * with values in unusual forms, and once with values that end the reading in a HouseFault. The
 * path helpers and the mode choice are called directly and need no settings file.
 */
#include "maintenance/settings/run_settings.h"

#include <gtest/gtest.h>

#include "common/path_text.h"
#include "common/text.h"
#include "host_folder.h"
#include "maintenance/run/mode_choice.h"

namespace kvo::maintenance {
namespace {

using testing::HostFolder;

class SettingsTest : public ::testing::Test {
 protected:
  void Store(const std::string& lines) { folder_.Write("Config/kvoMusic.ini", "[Corvane]\n" + lines); }
  // Must stay declared before host_, which is built from its path: members are initialised in
  // declaration order.
  HostFolder folder_;
  AutomationHost host_{folder_.Path()};
};

TEST_F(SettingsTest, EmptyStoreGivesTheDefaults) {
  const RunSettings s = ReadRunSettings(host_);
  EXPECT_EQ(s.gLibraryRoot, "");
  EXPECT_EQ(s.gPlayListPath, "/");
  EXPECT_EQ(s.gPlayListPath2, "/");
  EXPECT_EQ(s.gAlbumCoverFolder, "/");
  EXPECT_EQ(s.gCoverPath, "/kvoMusic/albumcovers/");
  EXPECT_EQ(s.gImagesWide, 5);
  EXPECT_EQ(s.gImagesHigh, 3);
  EXPECT_EQ(s.gPickerMinimum, 8);
  EXPECT_EQ(s.mArtistThreshold, 0);
  EXPECT_EQ(s.mMaxPlaylistLength, 100);
  EXPECT_TRUE(s.mArtistPlaylist);
  EXPECT_TRUE(s.mGenrePlaylist);
  EXPECT_TRUE(s.mID3Reconcile);
  EXPECT_FALSE(s.mReconcile);
  EXPECT_TRUE(s.mExcludeListEmpty);
  // An absent list still yields one empty element, so the array's size cannot tell that the list
  // is empty; mExcludeListEmpty does.
  EXPECT_EQ(s.gExcludeArray, std::vector<std::string>{""});
  EXPECT_EQ(ChooseMode(s), RunMode::None);
}

TEST_F(SettingsTest, ValueForms) {
  Store(
      "PlayListPath=/srv/Lists\nPlayListPath2=/srv/m3u/\ncoverPath=albumcovers\\\nArtistThreshold=abc\n"
      "MaxPlaylistLength=99.5\nArtistPlaylist=TRUE\nGenrePlaylist=-1\nID3Reconcile= true\nPickerMinimum=\n"
      "ExcludeList=a,,b \nPlaylistsOnly=1\nPickerFormatOption=-1\nImagesWide= 7 \n");
  const RunSettings s = ReadRunSettings(host_);
  EXPECT_EQ(s.gPlayListPath, "/srv/Lists/");
  EXPECT_EQ(s.gPlayListPath2, "/srv/m3u/");
  EXPECT_EQ(s.gCoverPath, "/albumcovers/");
  EXPECT_EQ(s.mArtistThreshold, 0);
  // 99.5 comes out as 100, which is also the default for an absent setting.
  EXPECT_EQ(s.mMaxPlaylistLength, 100);
  EXPECT_TRUE(s.mArtistPlaylist);
  // This flag and ID3Reconcile are on by default, so false here shows that "-1" and " true" were
  // read and not taken as on. PickerFormatOption does take -1 as on, so the two kinds of flag
  // follow different rules.
  EXPECT_FALSE(s.mGenrePlaylist);
  EXPECT_FALSE(s.mID3Reconcile);
  // Present but empty gives 1, not the 8 of an absent setting.
  EXPECT_EQ(s.gPickerMinimum, 1);
  EXPECT_FALSE(s.mExcludeListEmpty);
  // The list is split at commas without trimming: the empty middle item and the blank after b are
  // kept.
  EXPECT_EQ(s.gExcludeArray, (std::vector<std::string>{"a", "", "b "}));
  EXPECT_TRUE(s.mReconcile) << "the playlists-only flag implies the reconcile run";
  EXPECT_TRUE(s.gPickerFormatOption);
  EXPECT_EQ(s.gImagesWide, 7);
}

// Each names the setting, its text and file, and what it must be.
TEST_F(SettingsTest, ConversionFailuresEndTheStartUp) {
  const struct {
    const char* line;
    // The @ marks where the section and file are named; that text depends on the test's folder and
    // is filled in before comparing.
    std::string said;
  } cases[] = {
      {"ImagesWide=\n", "setting ImagesWide=\"\" @ is not a number: give it a whole number"},
      {"ImagesHigh=three\n", "setting ImagesHigh=\"three\" @ is not a number: give it a whole number"},
      {"MaxPlaylistLength=40000\n",
       "setting MaxPlaylistLength=\"40000\" @ is outside -32768 to 32767: give it a whole number within them"},
      {"PickerFormatOption=yes\n",
       "setting PickerFormatOption=\"yes\" @ is not a number, True or False: give it 1 (on) or 0 (off)"},
      {"AddFiles=yes\n",
       "setting AddFiles=\"yes\" @ is not a number, True or False, so which mode to run is not known: give it 1 "
       "(the mode to run) or 0"},
  };
  const std::string where = "of section [Corvane] in " + (folder_.Path() / "Config/kvoMusic.ini").string();
  for (const auto& c : cases) {
    Store(c.line);
    try {
      ReadRunSettings(host_);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << c.line;
    } catch (const HouseFault& fault) {
      EXPECT_EQ(fault.what(), ReplaceAll(c.said, "@", where)) << c.line;
    }
  }
}

TEST(PathHelpers, AddBackslashAndFixPath) {
  // The slash added is a forward one, whatever the name says, and an empty path becomes the root.
  // FixPath leaves an empty path empty.
  EXPECT_EQ(AddBackslash(""), "/");
  EXPECT_EQ(AddBackslash("/srv/Lists"), "/srv/Lists/");
  EXPECT_EQ(AddBackslash("/srv/Lists/"), "/srv/Lists/");
  EXPECT_EQ(FixPath(""), "");
  EXPECT_EQ(FixPath("albumcovers\\"), "/albumcovers/");
  EXPECT_EQ(FixPath("\\a\\b"), "/a/b/");
  EXPECT_EQ(FixPath("/kvoMusic/albumcovers/"), "/kvoMusic/albumcovers/");
}

TEST(ModeChoice, FirstTestThatHoldsDecides) {
  // In the row for each mode its own flag and all later ones are on and the earlier ones off, so
  // the result shows its precedence. The "without library" rows show that the first three modes
  // also need a library root.
  const struct {
    const char* name;
    bool library, id3update, addfiles, id3write, picker, platom3u, remote, m3utopla, reconcile;
    RunMode mode;
  } cases[] = {
      {"nothing set", true, 0, 0, 0, 0, 0, 0, 0, 0, RunMode::None},
      {"ID3Update", true, 1, 1, 1, 1, 1, 1, 1, 1, RunMode::ID3Update},
      {"ID3Update without library falls through", false, 1, 0, 0, 0, 0, 0, 0, 1, RunMode::Reconcile},
      {"AddFiles", true, 0, 1, 1, 1, 1, 1, 1, 1, RunMode::AddFiles},
      {"AddFiles without library", false, 0, 1, 0, 0, 0, 0, 0, 0, RunMode::None},
      {"ID3Write", true, 0, 0, 1, 1, 1, 1, 1, 1, RunMode::ID3Write},
      {"ID3Write without library", false, 0, 0, 1, 0, 0, 0, 0, 0, RunMode::None},
      {"AlbumPicker over Reconcile", false, 0, 0, 0, 1, 1, 1, 1, 1, RunMode::AlbumPicker},
      {"PlaToM3u", false, 0, 0, 0, 0, 1, 1, 1, 1, RunMode::PlaToM3u},
      {"MakeRemote", false, 0, 0, 0, 0, 0, 1, 1, 1, RunMode::MakeRemote},
      {"M3uToPla", false, 0, 0, 0, 0, 0, 0, 1, 1, RunMode::M3uToPla},
      {"Reconcile", true, 0, 0, 0, 0, 0, 0, 0, 1, RunMode::Reconcile},
  };
  for (const auto& c : cases) {
    RunSettings s;
    s.gLibraryRoot = c.library ? "/music" : "";
    s.mID3Update = c.id3update;
    s.mAddFiles = c.addfiles;
    s.mID3Write = c.id3write;
    s.mAlbumPicker = c.picker;
    s.mPlaToM3u = c.platom3u;
    s.mMakeRemote = c.remote;
    s.mM3uToPla = c.m3utopla;
    s.mReconcile = c.reconcile;
    EXPECT_EQ(ChooseMode(s), c.mode) << c.name;
  }
}

}  // namespace
}  // namespace kvo::maintenance
