/*
 * Checks the dated copies that a run makes of the database and the playlist folders: their names,
 * their contents, and what is logged when a copy fails. A clock fixed at one second gives every
 * backup in the fixture the same stamp, so the tests can name the copies in advance and provoke
 * clashes between them. TimeStampBackup copies one file and TimeStampFolderBackup a whole tree.
 * FolderBackupAhead makes the folder's copy before its turn; the folder backup then takes it over,
 * or it is removed when the object goes out of scope.
 */
#include "maintenance/run/backups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host_folder.h"
#include "support/file_size_limit.h"

namespace kvo::maintenance {
namespace {

using test::ReadFile;
using testing::LogRig;

// Takes calendar numbers and shifts them to what std::tm holds: years since 1900 and months from
// 0, so December 2026 becomes 126 and 11.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(BackupNames, StampFromTheGeneralDateForm) {
  const struct {
    std::tm time;
    // Month, day, year and a 12-hour time, with the separators dropped. Month, day and hour are
    // not padded but minutes and seconds are: 2 January 2026, 00:05:09 gives 1, 2, 2026 and 12,
    // 05, 09 AM, so 122026_120509_AM. Midnight and noon both count as hour 12.
    const char* stamp;
  } cases[] = {
      {At(2026, 12, 13, 21, 49, 20), "12132026_94920_PM"},
      {At(2026, 1, 2, 0, 5, 9), "122026_120509_AM"},
      {At(2026, 7, 4, 12, 0, 0), "742026_120000_PM"},
      {At(2026, 7, 4, 11, 59, 59), "742026_115959_AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(BackupStamp(c.time), c.stamp);
  const std::tm t = At(2026, 12, 13, 21, 49, 20);
  EXPECT_EQ(FileBackupName("/srv/kvoMusic.mdb", t), "/srv/kvoMusic.mdb_Copy Dated_12132026_94920_PM_");
  // The closing slash goes before the suffix is added, which puts the copy beside the folder and
  // not inside it. A file keeps its extension in front of the suffix.
  EXPECT_EQ(FolderBackupName("/srv/Lists/", t), "/srv/Lists_Copy Dated_12132026_94920_PM_");
}

class BackupTest : public ::testing::Test {
 protected:
  LogRig rig_;
  LocalClock clock_ = [] { return At(2026, 12, 13, 21, 49, 20); };
  std::filesystem::path Path(const std::string& relative) { return rig_.folder.Path() / relative; }
};

TEST_F(BackupTest, FileBackupLiesBesideTheFile) {
  rig_.folder.Write("Data/k.mdb", "one");
  TimeStampBackup(rig_.log, clock_, Path("Data/k.mdb").string());
  EXPECT_EQ(rig_.display.Item(), "Making Backup for file " + Path("Data/k.mdb").string());
  EXPECT_EQ(ReadFile(Path("Data/k.mdb_Copy Dated_12132026_94920_PM_")), "one");
  // A second backup within the same second replaces the first.
  rig_.folder.Write("Data/k.mdb", "two");
  TimeStampBackup(rig_.log, clock_, Path("Data/k.mdb").string());
  EXPECT_EQ(ReadFile(Path("Data/k.mdb_Copy Dated_12132026_94920_PM_")), "two");
  // No file, no copy, no log line.
  TimeStampBackup(rig_.log, clock_, Path("Data/none.mdb").string());
  EXPECT_FALSE(std::filesystem::exists(Path("Data/none.mdb_Copy Dated_12132026_94920_PM_")));
  EXPECT_TRUE(rig_.folder.LogLines().empty());
}

TEST_F(BackupTest, FolderBackupCopiesTheTreeAndMerges) {
  rig_.folder.Write("Lists/a.pla", "A");
  rig_.folder.Write("Lists/sub/b.pla", "B");
  // A backup already lies under the name this run will use; its old.pla must survive, since the
  // copy merges into the folder and does not replace it.
  rig_.folder.Write("Lists_Copy Dated_12132026_94920_PM_/old.pla", "old");
  TimeStampFolderBackup(rig_.log, clock_, Path("Lists").string() + "/");
  const auto backup = Path("Lists_Copy Dated_12132026_94920_PM_");
  EXPECT_EQ(ReadFile(backup / "a.pla"), "A");
  EXPECT_EQ(ReadFile(backup / "sub" / "b.pla"), "B");
  EXPECT_EQ(ReadFile(backup / "old.pla"), "old");
  EXPECT_EQ(rig_.display.Item(), "Making Backup for Folder " + Path("Lists").string() + "/");
  EXPECT_TRUE(rig_.folder.LogLines().empty());
}

TEST_F(BackupTest, EmptyFolderSettingCopiesNothing) {
  // An empty folder setting arrives as "/" alone: never a copy of the root.
  TimeStampFolderBackup(rig_.log, clock_, "/");
  TimeStampFolderBackup(rig_.log, clock_, "");
  TimeStampFolderBackup(rig_.log, clock_, Path("Missing").string() + "/");
  // The name that "/" would give once its closing slash is dropped.
  EXPECT_FALSE(std::filesystem::exists("/_Copy Dated_12132026_94920_PM_"));
  EXPECT_FALSE(std::filesystem::exists(Path("Missing_Copy Dated_12132026_94920_PM_")));
  EXPECT_TRUE(rig_.folder.LogLines().empty());
}

TEST_F(BackupTest, FailedCopyIsLoggedAndTheRunGoesOn) {
  rig_.folder.Write("Data/k.mdb", "one");
  // Write puts blocker inside a folder that bears the backup's own name, so the file copy cannot
  // be written there and fails with "Is a directory".
  rig_.folder.Write("Data/k.mdb_Copy Dated_12132026_94920_PM_/blocker", "a folder in the way");
  TimeStampBackup(rig_.log, clock_, Path("Data/k.mdb").string());
  const auto lines = rig_.folder.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string said = "the backup " + Path("Data/k.mdb").string() +
                           "_Copy Dated_12132026_94920_PM_ could not be made, and no part of it is kept: Is a directory";
  EXPECT_EQ(lines[0], "kvoMusic\t" + said);
  EXPECT_EQ(rig_.display.Error(), said);
}

TEST_F(BackupTest, ABackupThatFailsLeavesNoPartOfItAndSaysWhy) {
  // Both files are twice the size of the 4096-byte limit set below, so neither copy can be
  // completed.
  rig_.folder.Write("Data/k.mdb", std::string(8192, 'd'));
  rig_.folder.Write("Lists/big.pla", std::string(8192, 'p'));
  {
    const test::WithFileSizeLimit full_disk(4096);
    TimeStampBackup(rig_.log, clock_, Path("Data/k.mdb").string());
    TimeStampFolderBackup(rig_.log, clock_, Path("Lists").string() + "/");
  }
  // Lists the whole folder and not just the backup's name, so that a partial copy left under
  // another name would show up too.
  std::vector<std::string> data;
  for (const auto& entry : std::filesystem::directory_iterator(Path("Data"))) data.push_back(entry.path().filename());
  EXPECT_EQ(data, std::vector<std::string>{"k.mdb"});
  EXPECT_FALSE(std::filesystem::exists(Path("Lists_Copy Dated_12132026_94920_PM_")));
  const auto lines = rig_.folder.LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "kvoMusic\tthe backup " + Path("Data/k.mdb").string() +
                          "_Copy Dated_12132026_94920_PM_ could not be made, and no part of it is kept: File too large");
  // Only the start of the line is compared: the system's reason for the folder's failure is left
  // open.
  EXPECT_TRUE(lines[1].starts_with("kvoMusic\tthe backup " +
                                   Path("Lists_Copy Dated_12132026_94920_PM_").string() +
                                   " could not be made, and no part of it is kept: "))
      << lines[1];
}

TEST_F(BackupTest, FolderCopyMadeAheadIsTakenAtItsTurnOrRemoved) {
  rig_.folder.Write("Lists/a.pla", "A");
  rig_.folder.Write("Lists/sub/b.pla", "B");
  const std::string lists = Path("Lists").string() + "/";
  const auto backup = Path("Lists_Copy Dated_12132026_94920_PM_");
  {
    FolderBackupAhead ahead(clock_, lists);
    EXPECT_TRUE(ahead.Pending());
    TimeStampFolderBackup(rig_.log, clock_, lists, &ahead);
    // The turn has taken the copy over, so the end of this block must leave it in place; the reads
    // after the block prove that.
    EXPECT_FALSE(ahead.Pending());
  }
  EXPECT_EQ(ReadFile(backup / "a.pla"), "A");
  EXPECT_EQ(ReadFile(backup / "sub" / "b.pla"), "B");
  EXPECT_EQ(rig_.display.Item(), "Making Backup for Folder " + lists);
  // A backup of that name exists: nothing is made ahead (nor removed), the turn merges into it.
  rig_.folder.Write("Lists/c.pla", "C");
  {
    FolderBackupAhead ahead(clock_, lists);
    EXPECT_FALSE(ahead.Pending());
  }
  // The backup from the first block outlives an ahead object that had nothing pending, and c.pla
  // is still missing because nothing was copied ahead.
  EXPECT_TRUE(std::filesystem::exists(backup / "a.pla"));
  EXPECT_FALSE(std::filesystem::exists(backup / "c.pla"));
  {
    FolderBackupAhead ahead(clock_, lists);
    TimeStampFolderBackup(rig_.log, clock_, lists, &ahead);
  }
  EXPECT_EQ(ReadFile(backup / "c.pla"), "C");
  // The run never came to the backups: the copy made ahead is removed.
  std::filesystem::remove_all(backup);
  {
    FolderBackupAhead ahead(clock_, lists);
    EXPECT_TRUE(ahead.Pending());
  }
  // The destructor removes a copy that no turn has claimed, so a run that ends early leaves no
  // backup behind.
  EXPECT_FALSE(std::filesystem::exists(backup));
  EXPECT_TRUE(rig_.folder.LogLines().empty());
}

TEST_F(BackupTest, FolderIsCopiedAheadOnlyApartFromTheOtherBackups) {
  // The folders really exist, so Data/../Lists leads on disk to the same folder as Lists.
  for (const char* folder : {"Lists", "Lists2", "Lists/inner", "Data"}) std::filesystem::create_directories(Path(folder));
  const auto p = [&](const std::string& relative) { return Path(relative).string(); };
  const struct {
    const char* name;
    std::string folder;
    std::vector<std::string> others;
    // True when copying early gives the same result as copying in turn, which fails once either
    // path lies within the other or both are one folder. Lists2 is apart from Lists although its
    // name starts the same, and the unset settings "" and "/" do not count.
    bool alike;
  } cases[] = {
      {"apart", p("Lists/"), {p("Data/k.mdb"), p("Lists2/")}, true},
      {"unset others", p("Lists/"), {"", "/"}, true},
      {"the database inside", p("Lists/"), {p("Lists/k.mdb"), p("Lists2/")}, false},
      {"the other folder inside", p("Lists/"), {p("Data/k.mdb"), p("Lists/inner/")}, false},
      {"inside the other folder", p("Lists/inner/"), {p("Data/k.mdb"), p("Lists/")}, false},
      {"the same folder", p("Lists/"), {p("Data/k.mdb"), p("Lists/")}, false},
      {"the same folder by another path", p("Lists/"), {p("Data/k.mdb"), p("Data/../Lists")}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CopiesAheadAlike(c.folder, c.others), c.alike) << c.name;
}

TEST_F(BackupTest, FailedCopyAheadIsLoggedAtItsTurn) {
  rig_.folder.Write("Lists/a.pla", "A");
  // A named pipe is not copied: the folder's copy fails.
  ASSERT_EQ(::mkfifo(Path("Lists/pipe").c_str(), 0600), 0);
  const std::string lists = Path("Lists").string() + "/";
  FolderBackupAhead ahead(clock_, lists);
  // The copy is pending even though it is bound to fail: the failure is reported at the folder's
  // turn and not here.
  ASSERT_TRUE(ahead.Pending());
  TimeStampFolderBackup(rig_.log, clock_, lists, &ahead);
  const auto lines = rig_.folder.LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("kvoMusic\tthe backup " + Path("Lists_Copy Dated_12132026_94920_PM_").string() +
                               " could not be made",
                           0),
            0u)
      << lines[0];
  // The same folder copied at its turn fails alike.
  std::filesystem::remove_all(Path("Lists_Copy Dated_12132026_94920_PM_"));
  // Without an ahead copy the folder is copied on the spot, and the log line must match word for
  // word. The log keeps growing, hence two lines now.
  TimeStampFolderBackup(rig_.log, clock_, lists);
  const auto again = rig_.folder.LogLines();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1], lines[0]);
}

}  // namespace
}  // namespace kvo::maintenance
