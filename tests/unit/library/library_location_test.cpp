/*
 * Checks where the music library's database is looked for: the default paths under a host folder,
 * and how a setting of "default" is turned into a real path. ResolveLibraryDatabase works on the
 * locations in place and reaches the outside through two callbacks, one that reads another
 * program's options into them and one that saves them. The plain tests pass lambdas to see which
 * callbacks run and with what; the fixture's tests pass ReadCDJOptions and SaveLibraryLocations
 * over a LocalHost in a temporary folder, and then read the saved settings back.
 */
#include <gtest/gtest.h>

#include "common/event_loop.h"
#include "library/library.h"
#include "platform/host/local_host.h"
#include "support/temp_folder.h"

namespace kvo::library {
namespace {

TEST(LibraryLocationTest, DefaultFilesLieInTheDataFolder) {
  EXPECT_EQ(DefaultLibraryDatabase("/srv/host"), "/srv/host/Data/kvoMusic/kvoMusic.mdb");
  // A slash at the end of the folder gives the same path, not a doubled separator.
  EXPECT_EQ(DefaultLibraryDatabase("/srv/host/"), "/srv/host/Data/kvoMusic/kvoMusic.mdb");
  EXPECT_EQ(GenreSeedFile("/srv/host"), "/srv/host/Data/kvoMusic/Genre.txt");
}

TEST(LibraryLocationTest, ResolvesTheDatabaseSetting) {
  struct Case {
    std::string setting;
    bool options_name_a_database;
    std::string database;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"default", true, "/cdj/CDJ.mdb", true},
      {"default", false, "/home/hs/Data/kvoMusic/kvoMusic.mdb", false},
      {"", true, "/home/hs/Data/kvoMusic/kvoMusic.mdb", false},  // empty: the own file, options not asked
      {"/my/own.mdb", true, "/my/own.mdb", false},
      {"Default", true, "Default", false},  // only the exact marker
  };
  for (const Case& c : cases) {
    // The reader below leaves the root alone, so finding "/root/" in the save shows that the whole
    // set of locations is passed on, not just what was read.
    LibraryLocations locations{c.setting, "/root/", "", ""};
    int reads = 0;
    std::vector<LibraryLocations> saves;
    ResolveLibraryDatabase(
        locations, "/home/hs",
        [&](LibraryLocations& l) {
          ++reads;
          // The callback returns nothing, so a marker left at "default" is how the resolver can
          // tell that no database was named.
          if (c.options_name_a_database) l.gLibraryDatabase = "/cdj/CDJ.mdb";
          l.PlaylistPath = "/cdj/lists/";
        },
        [&](const LibraryLocations& l) { saves.push_back(l); });
    EXPECT_EQ(locations.gLibraryDatabase, c.database) << c.setting;
    EXPECT_EQ(reads, c.setting == "default" ? 1 : 0) << c.setting;
    // Must stop the test on a mismatch, since saves[0] below does not exist when nothing was
    // saved.
    ASSERT_EQ(saves.size(), c.saved ? 1u : 0u) << c.setting;
    if (c.saved) {
      EXPECT_EQ(saves[0].gLibraryDatabase, "/cdj/CDJ.mdb");
      EXPECT_EQ(saves[0].PlaylistPath, "/cdj/lists/");
      EXPECT_EQ(saves[0].gLibraryRoot, "/root/");
    }
  }
}

TEST(LibraryLocationTest, OptionsThatFailToReadCountAsNone) {
  LibraryLocations locations{"default", "", "", ""};
  // The reader's exception has to stay inside the resolver. Falling back to the own file saves
  // nothing, so a null save callback is never called here.
  ResolveLibraryDatabase(
      locations, "/h", [](LibraryLocations&) { throw std::runtime_error("no registry"); }, nullptr);
  EXPECT_EQ(locations.gLibraryDatabase, "/h/Data/kvoMusic/kvoMusic.mdb");
}

// Members are built in the order declared: the folder and the loop must exist before host_, which
// takes both, and they outlive it.
class HostLocationTest : public ::testing::Test {
 protected:
  // host_ is already built when a test calls this, so the keys have to be found when they are
  // asked for, not only at construction.
  void WriteRegistry(const std::string& content) {
    home_.Write("Config/registry.ini", content);
  }
  // The default "<missing>" tells a key that was never written from one saved as empty text.
  std::string Setting(const std::string& key) { return host_.GetINISetting("Corvane", key, "<missing>", "kvoMusic.ini"); }

  test::TempFolder home_{"library"};
  EventLoop loop_;
  host::LocalHost host_{home_.Path(), loop_, host::LocalHost::Options{false}};
};

TEST_F(HostLocationTest, CdjOptionsNamingADatabaseAreSavedToTheSettings) {
  WriteRegistry(
      "[HKCU\\Software\\Vazodo\\CDJ\\Options]\n"
      "New DB Path=/cdj/data/CDJ.mdb\n"
      "Music File Directory=/music\n"
      "Playlist Directory=/cdj/lists/\n"
      "Image Directory=/cdj/covers/\n"
      "[HKCU\\Software\\Vazodo\\slinkeserv\\Options]\n"
      "COM Ports to Check=1,2\n");
  LibraryLocations locations{"default", host_.GetAppPath() + "/", "", ""};
  ResolveLibraryDatabase(
      locations, host_.GetAppPath(), [&](LibraryLocations& l) { ReadCDJOptions(host_, l); },
      [&](const LibraryLocations& l) { SaveLibraryLocations(host_, l); });
  EXPECT_EQ(locations.gLibraryDatabase, "/cdj/data/CDJ.mdb");
  EXPECT_EQ(Setting("Vazodo_CDJ_DB"), "/cdj/data/CDJ.mdb");
  // Saved as the option gives it, with no slash added at the end.
  EXPECT_EQ(Setting("LibraryRoot"), "/music");
  EXPECT_EQ(Setting("PlayListPath"), "/cdj/lists/");
  EXPECT_EQ(Setting("AlbumCoverFolder"), "/cdj/covers/");
  EXPECT_TRUE(SlinkeServerInstalled(host_));
}

TEST_F(HostLocationTest, WithoutCdjOptionsTheOwnFileIsUsedAndNothingSaved) {
  LibraryLocations locations{"default", "/lib/", "/pla/", "/covers/"};
  ResolveLibraryDatabase(
      locations, host_.GetAppPath(), [&](LibraryLocations& l) { ReadCDJOptions(host_, l); },
      [&](const LibraryLocations& l) { SaveLibraryLocations(host_, l); });
  EXPECT_EQ(locations.gLibraryDatabase, DefaultLibraryDatabase(host_.GetAppPath()));
  EXPECT_EQ(locations.gLibraryRoot, "/lib/");
  EXPECT_EQ(locations.PlaylistPath, "/pla/");
  EXPECT_EQ(locations.gAlbumCoverFolder, "/covers/");
  EXPECT_EQ(Setting("Vazodo_CDJ_DB"), "<missing>");
  EXPECT_FALSE(SlinkeServerInstalled(host_));
}

TEST_F(HostLocationTest, OptionsReadOnlyWhatIsThere) {
  WriteRegistry(
      "[HKCU\\Software\\Vazodo\\CDJ\\Options]\n"
      "Image Directory=/cdj/covers/\n"
      "[HKCU\\Software\\Vazodo\\slinkeserv\\Options]\n"
      "COM Ports to Check=\n");
  LibraryLocations locations{"default", "/lib/", "/pla/", ""};
  ReadCDJOptions(host_, locations);
  // No database is named, so the marker stays; replacing it is the resolver's work, and that is
  // not called here.
  EXPECT_EQ(locations.gLibraryDatabase, "default");
  EXPECT_EQ(locations.gLibraryRoot, "/lib/");
  EXPECT_EQ(locations.PlaylistPath, "/pla/");
  EXPECT_EQ(locations.gAlbumCoverFolder, "/cdj/covers/");
  // The key is there but holds no port, which counts as not installed; "1,2" in the first test of
  // this fixture counts as installed.
  EXPECT_FALSE(SlinkeServerInstalled(host_));
}

}  // namespace
}  // namespace kvo::library
