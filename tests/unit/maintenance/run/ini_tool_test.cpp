/*
 * Checks IniTool's cycle of Load, Read, Remove and Save against the bytes of real files. Load
 * replaces the table held before, Read falls back to the given default, and Save writes the table
 * back in a normal form.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host_folder.h"
#include "maintenance/run/ini_tool.h"

namespace kvo::maintenance {
namespace {

using test::ReadFile;
using testing::HostFolder;

TEST(IniTool, LoadsReadsAndSavesAsTheFileHoldsThem) {
  HostFolder folder;
  folder.Write("t.ini",
               "orphan=1\n; comment\n[Main]\n  Name=first  \nkey = value\nName=second\nempty=\nnoequals\n"
               "[Other]\nb=2\n[Main]\nlater=3\n");
  IniTool tool;
  tool.Load((folder.Path() / "t.ini").string());
  EXPECT_EQ(tool.Read("main", "NAME", "d"), "first");
  // Blanks around the equals sign belong to the key and the value: the key is stored as "key " and
  // its value starts with a blank, so plain "key" below finds nothing.
  EXPECT_EQ(tool.Read("Main", "key ", "d"), " value");
  EXPECT_EQ(tool.Read("Main", "key", "d"), "d");
  EXPECT_EQ(tool.Read("Main", "empty", "d"), "d");
  EXPECT_EQ(tool.Read("Main", "later", "d"), "3");
  EXPECT_EQ(tool.Read("", "orphan", "d"), "1");
  EXPECT_EQ(tool.Headers(), (std::vector<std::string>{"Main", "Other"}));
  tool.Remove("OTHER", "b");
  EXPECT_EQ(tool.Read("Other", "b", "d"), "d");
  tool.Save();
  // Names come out in upper case and sorted. The comment, the line without an equals sign, the
  // second NAME and the emptied section are gone.
  EXPECT_EQ(ReadFile(folder.Path() / "t.ini"), "[]\nORPHAN=1\n[MAIN]\nEMPTY=\nKEY = value\nLATER=3\nNAME=first\n");

  // One section or none: no headers. A missing file: an empty table.
  folder.Write("one.ini", "[Only]\na=1\n");
  tool.Load((folder.Path() / "one.ini").string());
  EXPECT_TRUE(tool.Headers().empty());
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
  EXPECT_THROW(tool.Save(), std::length_error);
  // The refusal comes before the file is touched.
  EXPECT_EQ(ReadFile(folder.Path() / "t.ini"), "[S]\nk=" + std::string(256, 'v') + "\n");
}

}  // namespace
}  // namespace kvo::maintenance
