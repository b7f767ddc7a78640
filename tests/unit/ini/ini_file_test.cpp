/*
 * Checks how settings text is parsed, looked up, edited and written back, first in memory and then
 * on disk. The in-memory tests pass text through Parse and Set and compare the result of Text; two
 * of them share kSample, so a change to that sample must be carried into both sets of
 * expectations. The disk tests work in their fixture's temporary folder and go through Load, Save
 * and UpdateFile, which hands the parsed file to a callback for editing. Refused changes are
 * checked to leave the old content as it was.
 */
#include "platform/ini/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo::ini {
namespace {

// The CRLF endings, the second [corvane] section in another case and the line without "=" are
// deliberate: the tests below depend on each of them.
constexpr const char* kSample =
    "; settings of the music plug-in\r\n"
    "[Corvane]\r\n"
    "debugMode=1\r\n"
    "  ClientSize = \"800,600\" \r\n"
    "Empty=\r\n"
    "Path=C:\\Music\\a=b\r\n"
    "# a comment\r\n"
    "garbage line\r\n"
    "\r\n"
    "[Player]\r\n"
    "127.0.0.1=3\r\n"
    "[corvane]\r\n"
    "debugMode=second copy\r\n";

TEST(IniFileTest, ReadsNamesWithoutCaseAndValuesExactly) {
  const IniFile file = IniFile::Parse(kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Corvane", "debugMode", "1"},
      {"CORVANE", "DEBUGMODE", "1"},               // names without case; first section wins
      {" corvane ", " debugmode ", "1"},           // blanks around names do not count
      {"Corvane", "ClientSize", " \"800,600\" "},  // the value as written, quotes and blanks kept
      {"Corvane", "Empty", ""},
      {"Corvane", "Path", "C:\\Music\\a=b"},  // only the first "=" splits
      {"Player", "127.0.0.1", "3"},
      {"Corvane", "Missing", "<default>"},
      {"Nowhere", "debugMode", "<default>"},
      {"Corvane", "garbage line", "<default>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file.Get(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;
  }
  // Get with a default cannot tell a missing key from one that holds the default, so Find is asked
  // directly: "Empty=" is present with no text, "Missing" is absent.
  EXPECT_FALSE(file.Find("Corvane", "Missing").has_value());
  EXPECT_TRUE(file.Find("Corvane", "Empty").has_value());
}

TEST(IniFileTest, RewriteKeepsEveryOtherLine) {
  IniFile file = IniFile::Parse(kSample);
  // Only the first of the two matching sections changes; "second copy" in the later [corvane] must
  // survive.
  file.Set("CORVANE", "debugmode", "0");
  file.Set("Corvane", "NewKey", "x y ");
  file.Set("Brand New", "k", "v");
  // The sample's CRLF endings come out as plain newlines.
  EXPECT_EQ(file.Text(),
            "; settings of the music plug-in\n"
            "[Corvane]\n"
            "debugMode=0\n"  // the stored name keeps its spelling
            "  ClientSize = \"800,600\" \n"
            "Empty=\n"
            "Path=C:\\Music\\a=b\n"
            "NewKey=x y \n"  // after the section's last entry, before its comments
            "# a comment\n"
            "garbage line\n"
            "\n"
            "[Player]\n"
            "127.0.0.1=3\n"
            "[corvane]\n"
            "debugMode=second copy\n"
            "[Brand New]\n"
            "k=v\n");
  // The blank at the end of "x y " must survive writing and parsing again.
  EXPECT_EQ(IniFile::Parse(file.Text()).Get("corvane", "newkey", ""), "x y ");
  // What no reader takes: not the comments, blanks, sections and entries.
  EXPECT_EQ(IniFile::Parse(kSample).UnreadLines(), std::vector<std::string>{"garbage line"});
  EXPECT_EQ(IniFile::Parse("k=before any section\n[open\n=no key\n  \n[A]\nk=v\n").UnreadLines(),
            (std::vector<std::string>{"k=before any section", "[open", "=no key"}));
}

TEST(IniFileTest, SectionListsEntriesInOrder) {
  const IniFile file = IniFile::Parse("[A]\nx=1\n;c\ny=\n[B]\nz=3\n");
  const std::vector<IniFile::Entry> expected{{"x", "1"}, {"y", ""}};
  EXPECT_EQ(file.Section("a"), expected);
  EXPECT_TRUE(file.Section("C").empty());
  EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"A", "B"}));
}

// A newline would split the entry in two, "=" in a key would move the split, a blank key would
// name nothing, and "]" would end the section name early.
TEST(IniFileTest, RefusesWhatALineCannotHold) {
  IniFile file;
  EXPECT_THROW(file.Set("S", "k", "two\nlines"), std::invalid_argument);
  EXPECT_THROW(file.Set("S", "a=b", "v"), std::invalid_argument);
  EXPECT_THROW(file.Set("S", " ", "v"), std::invalid_argument);
  EXPECT_THROW(file.Set("S]x", "k", "v"), std::invalid_argument);
  // The refused calls must not even leave an empty [S] header behind.
  EXPECT_EQ(file.Text(), "");
}

TEST(IniFileTest, ReadsWindows1252LinesAndKeepsTheByteOrderMark) {
  // Each line is judged by itself: a lone E9 is not valid UTF-8 and becomes C3 A9, while the C3 A9
  // on the next line is already UTF-8 and must not be converted twice.
  const IniFile file = IniFile::Parse("\xEF\xBB\xBF[S]\nName=Beyonc\xE9\nUtf=Beyonc\xC3\xA9\n");
  EXPECT_EQ(file.Get("S", "Name", ""), "Beyonc\xC3\xA9");
  EXPECT_EQ(file.Get("S", "Utf", ""), "Beyonc\xC3\xA9");
  EXPECT_EQ(file.Text(), "\xEF\xBB\xBF[S]\nName=Beyonc\xC3\xA9\nUtf=Beyonc\xC3\xA9\n");
}

class IniFileOnDiskTest : public ::testing::Test {
 protected:
  // Must stay declared before folder_, whose initializer calls it.
  test::TempFolder temp_{"ini"};
  std::filesystem::path folder_ = temp_.Path();
};

TEST_F(IniFileOnDiskTest, MissingFileIsEmptyAndSaveReplacesTheFileWhole) {
  const auto path = folder_ / "settings.ini";
  // Loading a path that does not exist gives an empty file instead of throwing, so the default
  // comes back.
  EXPECT_EQ(IniFile::Load(path).Get("Settings", "Version", "2.0.0.0"), "2.0.0.0");

  IniFile file;
  file.Set("Settings", "Version", "1.7.44");
  file.Save(path);
  // A reader that opened the old file keeps reading the old content: the new
  // file is a new inode put in place by rename.
  std::ifstream old_reader(path, std::ios::binary);
  IniFile next = IniFile::Load(path);
  next.Set("Settings", "Version", "2.5.0.81");
  next.Save(path);
  std::ostringstream old_text;
  // The old stream is read only after the second Save; a file overwritten in place would show the
  // new version here.
  old_text << old_reader.rdbuf();
  EXPECT_EQ(old_text.str(), "[Settings]\nVersion=1.7.44\n");
  EXPECT_EQ(test::ReadFile(path), "[Settings]\nVersion=2.5.0.81\n");

  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(IniFileOnDiskTest, UpdatesFromTwoProcessesAreNotLost) {
  const auto path = folder_ / "kvoMusic.ini";
  constexpr int kWrites = 40;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Parent and child both run the loop below, with different keys (parent0 to parent39, child0 to
  // child39), so an update overwritten by the other process shows up as a missing entry.
  const char* who = child == 0 ? "child" : "parent";
  for (int i = 0; i < kWrites; ++i) {
    UpdateFile(path, [&](IniFile& file) { file.Set("Corvane", std::string(who) + std::to_string(i), "1"); });
  }
  // _exit ends the child without running the fixture's destructors or the remaining tests, which
  // belong to the parent.
  if (child == 0) ::_exit(0);
  int status = 0;
  // Counting must wait for the child, which may still be writing.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(IniFile::Load(path).Section("Corvane").size(), 2u * kWrites);
}

TEST_F(IniFileOnDiskTest, UpdateThatThrowsWritesNothing) {
  const auto path = folder_ / "a.ini";
  UpdateFile(path, [](IniFile& file) { file.Set("S", "k", "1"); });
  // The exception from Set inside the callback has to reach the caller of UpdateFile, with the
  // first update's bytes untouched.
  EXPECT_THROW(UpdateFile(path, [](IniFile& file) { file.Set("S", "k", "bad\r"); }), std::invalid_argument);
  EXPECT_EQ(test::ReadFile(path), "[S]\nk=1\n");
}

// A file that reading would wait on for ever or never finish (a FIFO, a
// device) or that is far past what a settings file holds is refused by a
// read and by an update alike, at once, and left as it is.
TEST_F(IniFileOnDiskTest, AFileThatIsNoRegularFileOrTooLargeIsRefused) {
  const auto path = folder_ / "kvoMusic.ini";
  // The oversized file passes the limit by 6 bytes: "[S]", its newline and "k=" stand before
  // kMaxSettingsFileBytes letters.
  const struct {
    const char* what;
    void (*make)(const std::filesystem::path&);
  } cases[] = {
      {"a FIFO", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
      {"a device", [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/zero", file); }},
      {"more than 1 MiB",
       [](const std::filesystem::path& file) { test::WriteFile(file, "[S]\nk=" + std::string(kMaxSettingsFileBytes, 'v')); }},
  };
  for (const auto& c : cases) {
    // mkfifo and create_symlink fail if the path exists, so the previous case's file goes first;
    // for a symlink only the link is removed, not its target.
    std::filesystem::remove_all(path);
    c.make(path);
    // symlink_status looks at the link itself. An update that renamed a new file over it would
    // turn the link into a regular file, which the comparison after the attempts catches.
    const auto type = std::filesystem::symlink_status(path).type();
    for (const auto& attempt : {std::function<void()>([&] { IniFile::Load(path); }),
                                std::function<void()>([&] { CheckFile(path); }),
                                std::function<void()>([&] { UpdateFile(path, [](IniFile& file) { file.Set("S", "k", "1"); }); })}) {
      try {
        attempt();
        ADD_FAILURE() << c.what << ": not refused";
      } catch (const std::runtime_error& error) {
        // The message must name the reason, so a runtime_error thrown for some other cause does
        // not pass as a refusal.
        EXPECT_NE(std::string(error.what()).find(c.what), std::string::npos) << error.what();
      }
    }
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), type) << c.what;
  }
}

}  // namespace
}  // namespace kvo::ini
