/*
 * Checks a store that serves settings by file name, section and key from one folder, and whose
 * reads must follow what is on disk. A typical test reads once through a store, changes the file
 * through another store or plain file calls, and reads again through the first. Steps build on the
 * files left by earlier ones, so their order matters.
 */
#include "platform/ini/ini_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "support/temp_folder.h"

namespace kvo::ini {
namespace {

class IniStoreTest : public ::testing::Test {
 protected:
  test::TempFolder temp_{"ini"};
  std::filesystem::path folder_ = temp_ / "store";  // made by the store
};

TEST_F(IniStoreTest, FilesByNameWithoutCase) {
  IniStore store(folder_ / "Config");
  // Reading a file that does not exist yet gives the default.
  EXPECT_EQ(store.Get("kvoMusic.ini", "Corvane", "debugMode", "0"), "0");
  store.Set("kvoMusic.ini", "Corvane", "debugMode", "1");
  EXPECT_EQ(store.Get("KVOMUSIC.INI", "corvane", "DEBUGMODE", "0"), "1");
  store.Set("kvomusic.ini", "Corvane", "ShowInMenu", "0");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Config" / "kvoMusic.ini"));
  // Holds only on a file system that tells letter case apart; there, a second spelling would
  // otherwise have made a second file.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Config" / "kvomusic.ini"));
  const std::vector<IniFile::Entry> expected{{"debugMode", "1"}, {"ShowInMenu", "0"}};
  EXPECT_EQ(store.Section("kvoMusic.ini", "CORVANE"), expected);
}

TEST_F(IniStoreTest, SeesChangesMadeByAnotherWriter) {
  IniStore store(folder_);
  store.Set("settings.ini", "Settings", "Version", "2.0.0.0");
  // This read gives the store a chance to keep a copy, which the other store's write then makes
  // stale.
  EXPECT_EQ(store.Get("settings.ini", "Settings", "Version", ""), "2.0.0.0");
  IniStore other(folder_);
  other.Set("settings.ini", "Settings", "Version", "1.7.44");
  EXPECT_EQ(store.Get("settings.ini", "Settings", "Version", ""), "1.7.44");
}

// A file read once and then written, removed or made by another program
// (in another letter case too) is seen at the next read, however soon, with
// the folder's notifications or without them.
TEST_F(IniStoreTest, ReadsFollowTheFilesOnDisk) {
  for (const Notifications notifications : {Notifications::kTaken, Notifications::kNone}) {
    SCOPED_TRACE(notifications == Notifications::kTaken ? "notifications taken" : "no notifications");
    // Both rounds start without the folder, so nothing from the first helps the second.
    std::filesystem::remove_all(folder_);
    IniStore store(folder_, notifications);
    EXPECT_EQ(store.Get("Audrey.ini", "S", "k", "none"), "none");
    // The temporary stream is flushed and closed at the end of the statement, before the next
    // read. A stream creates no folders, so the store must have made folder_ by now.
    std::ofstream(folder_ / "AUDREY.INI") << "[S]\nk=made\n";
    EXPECT_EQ(store.Get("Audrey.ini", "S", "k", "none"), "made");
    std::filesystem::remove(folder_ / "AUDREY.INI");
    EXPECT_EQ(store.Get("Audrey.ini", "S", "k", "none"), "none");
    std::ofstream(folder_ / "audrey.ini") << "[S]\nk=again\n";
    EXPECT_EQ(store.Get("Audrey.ini", "S", "k", "none"), "again");
    std::ofstream(folder_ / "audrey.ini") << "[S]\nk=longer value\n";
    EXPECT_EQ(store.Get("AUDREY.ini", "S", "k", "none"), "longer value");
  }
}

// Edits a look at the file's size and time cannot tell apart, seen at the
// next read all the same, as are files replaced or made in another case.
TEST_F(IniStoreTest, SeesEditsThatKeepSizeAndTime) {
  IniStore store(folder_);
  const std::filesystem::path file = folder_ / "kvoMusic.ini";
  std::ofstream(file) << "[S]\nk=aaaa\n";
  EXPECT_EQ(store.Get("kvoMusic.ini", "S", "k", ""), "aaaa");
  const struct {
    const char* how;
    std::function<void()> edit;
    const char* value;
  } cases[] = {
      {"in place, time put back",
       [&] {
         const auto time = std::filesystem::last_write_time(file);
         // Opening for both reading and writing does not truncate: the same 11 bytes are
         // overwritten in the same file, with only the four value letters changed.
         std::ofstream(file, std::ios::in | std::ios::out) << "[S]\nk=bbbb\n";
         // Must follow the write, which would otherwise set a new time again.
         std::filesystem::last_write_time(file, time);
       },
       "bbbb"},
      {"replaced by a renamed file",
       [&] {
         std::ofstream(folder_ / "new.tmp") << "[S]\nk=cccc\n";
         std::filesystem::rename(folder_ / "new.tmp", file);
       },
       "cccc"},
      {"removed, made in another case",
       [&] {
         std::filesystem::remove(file);
         std::ofstream(folder_ / "KVOMUSIC.INI") << "[S]\nk=dddd\n";
       },
       "dddd"},
      {"the folder replaced",
       [&] {
         // The old folder lives on under another name with KVOMUSIC.INI in it, so a store still
         // following that folder instead of the path would miss the new file. The next case checks
         // that later writes in the new folder are seen too.
         std::filesystem::rename(folder_, temp_ / "old");
         std::filesystem::create_directory(folder_);
         std::ofstream(file) << "[S]\nk=eeeeee\n";
       },
       "eeeeee"},
      {"written in the new folder",
       [&] { std::ofstream(file) << "[S]\nk=f\n"; },
       "f"},
  };
  // The cases run in sequence on one store, each starting from the files the previous one left.
  for (const auto& c : cases) {
    store.Get("kvoMusic.ini", "S", "k", "");  // a copy kept
    c.edit();
    EXPECT_EQ(store.Get("kvoMusic.ini", "S", "k", ""), c.value) << c.how;
  }
}

TEST_F(IniStoreTest, RefusesNamesThatLeaveTheFolder) {
  IniStore store(folder_);
  for (const char* name : {"../x.ini", "a/b.ini", "..", "", "a\\b.ini", "bad\nname.ini"}) {
    EXPECT_THROW(store.Set(name, "S", "k", "v"), std::invalid_argument) << name;
    EXPECT_THROW(store.Get(name, "S", "k", "d"), std::invalid_argument) << name;
  }
  // This is where "../x.ini" would have landed, one level above the store's folder.
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "x.ini"));
}

}  // namespace
}  // namespace kvo::ini
