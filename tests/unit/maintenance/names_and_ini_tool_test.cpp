/*
 * Covers three small maintenance helpers: the two name cleaners, the playlist work set and the ini
 * tool. The ini tests write a real file into a temporary host folder, load it, query the table by
 * section and key, and compare the saved file byte for byte. Loading and saving are tested
 * together because saving rewrites the file from the table, not from the original text.
 */
#include <gtest/gtest.h>

#include "host_folder.h"
#include "maintenance/names/name_cleaners.h"
#include "maintenance/phase_state/playlist_work_set.h"
#include "maintenance/run/ini_tool.h"

namespace kvo::maintenance {
namespace {

using test::ReadFile;
using testing::HostFolder;

TEST(NameCleaners, FileAndPlaylistNames) {
  const struct {
    const char* in;
    const char* file;
    const char* playlist;
  } cases[] = {
      {"Rock & Roll", "Rock & Roll", "RockAndRoll"},
      {"Up/Down", "Up-Down", "Up-Down"},
      {"R&B / Soul", "R&B - Soul", "RAndB-Soul"},
      {"What's Up? [Live]", "What's Up (Live)", "WhatsUp(Live)"},
      {"a|b", "a|b", "ab"},
      {"?*", "", ""},
      {"", "", ""},
      {"\"Q\" {x}<y>@z:1~^%#$`\\+", "\"Q\" xyz1-+", "\"Q\"xyz1-"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoNamingNasties(c.in), c.file) << c.in;
    EXPECT_EQ(NoPlaylistNasties(c.in), c.playlist) << c.in;
    EXPECT_EQ(NoNamingNasties(NoNamingNasties(c.in)), NoNamingNasties(c.in));
    EXPECT_EQ(NoPlaylistNasties(NoPlaylistNasties(c.in)), NoPlaylistNasties(c.in));
  }
}

TEST(PlaylistWorkSet, BuildGivesANewEmptySet) {
  std::unique_ptr<PlaylistWorkSet> ORs;
  BuildORsRecordset(ORs);
  ASSERT_NE(ORs, nullptr);
  PlaylistWorkRow row;
  row.ID = 1;
  row.CDJID = "X";
  ORs->Add(row);
  // Proves the row is really there, so the empty set below can only come from the second build.
  ASSERT_EQ(ORs->Rows().size(), 1u);
  BuildORsRecordset(ORs);
  EXPECT_TRUE(ORs->Rows().empty());
  EXPECT_EQ(PlaylistWorkSet::FieldNames(),
            (std::vector<std::string>{"ID", "Track", "Artist", "CDJID", "Genre", "Playlist", "Processed", "Random"}));
}

TEST(IniTool, LoadsReadsAndSavesAsTheFileHoldsThem) {
  HostFolder folder;
  folder.Write("t.ini",
               "orphan=1\n; comment\n[Main]\n  Name=first  \nkey = value\nName=second\nempty=\nnoequals\n"
               "[Other]\nb=2\n[Main]\nlater=3\n");
  IniTool tool;
  tool.Load((folder.Path() / "t.ini").string());
  // Section and key ignore case, the line's outer blanks are cut, and the first of two equal keys
  // wins over "second".
  EXPECT_EQ(tool.Read("main", "NAME", "d"), "first");
  // Blanks around the equals sign belong to the key and the value, so "key" without the blank
  // finds nothing and gives the default.
  EXPECT_EQ(tool.Read("Main", "key ", "d"), " value");
  EXPECT_EQ(tool.Read("Main", "key", "d"), "d");
  EXPECT_EQ(tool.Read("Main", "empty", "d"), "d");
  // The second Main section is merged into the first.
  EXPECT_EQ(tool.Read("Main", "later", "d"), "3");
  EXPECT_EQ(tool.Read("", "orphan", "d"), "1");
  EXPECT_EQ(tool.Headers(), (std::vector<std::string>{"Main", "Other"}));
  tool.Remove("OTHER", "b");
  EXPECT_EQ(tool.Read("Other", "b", "d"), "d");
  tool.Save();
  // Saving sorts and upper-cases sections and keys. The comment, the line without an equals sign
  // and the repeated Name are gone, and so is Other, whose one key was removed.
  EXPECT_EQ(ReadFile(folder.Path() / "t.ini"), "[]\nORPHAN=1\n[MAIN]\nEMPTY=\nKEY = value\nLATER=3\nNAME=first\n");

  // One section or none: no headers. A missing file: an empty table.
  folder.Write("one.ini", "[Only]\na=1\n");
  tool.Load((folder.Path() / "one.ini").string());
  EXPECT_TRUE(tool.Headers().empty());
  // A load replaces the earlier table, so the key from one.ini is no longer found.
  tool.Load((folder.Path() / "missing.ini").string());
  EXPECT_EQ(tool.Read("Only", "a", "d"), "d");
  tool.Save();
  EXPECT_EQ(ReadFile(folder.Path() / "missing.ini"), "");
}

TEST(IniTool, ValueLongerThanItsFieldIsRefused) {
  HostFolder folder;
  folder.Write("t.ini", "[S]\nk=" + std::string(256, 'v') + "\n");
  IniTool tool;
  tool.Load((folder.Path() / "t.ini").string());
  // Loading accepts the 256 characters; saving throws and must leave the file as it was.
  EXPECT_THROW(tool.Save(), std::length_error);
  EXPECT_EQ(ReadFile(folder.Path() / "t.ini"), "[S]\nk=" + std::string(256, 'v') + "\n");
}

}  // namespace
}  // namespace kvo::maintenance
