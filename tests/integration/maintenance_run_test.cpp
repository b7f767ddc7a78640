// The maintenance program as a scheduler or a person at a terminal meets it:
// its help, its exit statuses and the reason it gives on stderr, and a run
// that stops at the first database error after which nothing can be written.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/text.h"
#include "maintenance_house.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;
using test::MaintenanceHouse;
using test::MusicFile;
using test::ProgramResult;
using test::SplitLines;

// Counts lines, not occurrences: a line that holds the text twice adds one. The tests lean on this
// to say that a message was logged exactly once, or not at all; an empty text would match each
// line.
int CountContaining(const std::vector<std::string>& lines, const std::string& text) {
  int count = 0;
  for (const std::string& line : lines) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

TEST(MaintenanceRun, HelpSaysTheModesWhereTheSettingsAreAndTheExitStatuses) {
  // Run without a house or a --home argument, so the help must not depend on a host folder being
  // there.
  const ProgramResult help = test::RunProgram(test::ManagementProgram(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // The exit statuses are searched with two blanks before and one after, as a table prints them.
  // So "  1 " is not satisfied by the line for 130, nor by a digit inside a path or a sentence.
  for (const char* text : {"--home DIR", "Config/kvoMusic.ini", "Logs/host.log", "ID3Update", "AddFiles", "ID3Write",
                           "AlbumPicker", "PlaToM3u", "MakeRemote", "M3uToPla", "Reconcile", "PlaylistsOnly",
                           "Exit status:", "  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  130 "}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n"
                                                      << help.out;
  }
  // A misspelt option must end with a status of its own, 2, and a single line that points to
  // --help, instead of the whole help text on stderr.
  const ProgramResult wrong = test::RunProgram(test::ManagementProgram(), {"--hme", "x"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(SplitLines(wrong.err).size(), 1u) << wrong.err;
  EXPECT_NE(wrong.err.find("--help"), std::string::npos) << wrong.err;
}

// Each run's status and its one line on stderr.
TEST(MaintenanceRun, ExitStatusSaysWhetherTheRunLoggedErrors) {
  struct Case {
    const char* name;
    std::string settings;
    int status;
    std::string stderr_start;  // the line after "kvoMusicManagement: "
  };
  // One house serves all the cases here, so their order matters. The first import takes "Ann -
  // One.mp3" into Library, which is what makes the import after it one of nothing new; its one
  // error is the cut file, refused again.
  MaintenanceHouse house;
  house.Write("Intake/Ann/Tide/Ann - One.mp3", MusicFile("One", "Ann", "Tide", 1));
  // The five characters of "short" are the "5 bytes" the expected message speaks of; changing this
  // text means changing that number too.
  house.Write("Intake/Ann/Tide/Ann - Cut.mp3", "short");
  fs::create_directories(house.Home() / "Library");
  // Ends in an open "FromFilesPath=", so that each import case adds just its own folder and the
  // line end.
  const std::string import = "AddFiles=1\nLibraryRoot=" + (house.Home() / "Library").string() + "\nFromFilesPath=";
  const std::vector<Case> cases = {
      {"no mode", "", 0, "no mode is set: nothing was done"},
      {"an import with a file refused", import + (house.Home() / "Intake").string() + "\n", 3,
       "the run ended with 1 error in the host log, the first: AddFiles skipped " +
           (house.Home() / "Intake/Ann/Tide/Ann - Cut.mp3").string() + ": 5 bytes are too few for a music file"},
      {"an import of nothing new", import + (house.Home() / "Intake/Ann/Tide").string() + "\n", 3, "the run ended with 1 error"},
      {"an intake that is not there", import + (house.Home() / "Gone").string() + "\n", 3,
       "the run ended with 1 error in the host log, the first: Source path " + (house.Home() / "Gone").string() +
           " does not exist"},
      {"a database that cannot be opened",
       "Reconcile=1\nVazodo_CDJ_DB=" + (house.Home() / "none.mdb").string() + "\n", 1,
       "the run stopped: the library database " + (house.Home() / "none.mdb").string() + " is missing"},
  };
  for (const Case& c : cases) {
    // Names the case in each failure below, since the loop runs the same checks for all of them.
    SCOPED_TRACE(c.name);
    house.Settings(c.settings);
    const ProgramResult run = house.Run();
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.stderr_start.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      // An assertion, not an expectation: with no line or several on stderr the prefix check that
      // follows would say little, so the test ends here and shows the whole text.
      ASSERT_EQ(SplitLines(run.err).size(), 1u) << run.err;
      // rfind with a start position of 0 can match at index 0 alone, which makes this a test for a
      // beginning. The text after it stays open, which lets the case of nothing new give no more
      // than "the run ended with 1 error".
      EXPECT_EQ(run.err.rfind("kvoMusicManagement: " + c.stderr_start, 0), 0u) << run.err;
      // The reason itself must stand on stderr; a reader is not to be sent to the host log for it.
      EXPECT_EQ(run.err.find("see the host log"), std::string::npos) << run.err;
    }
    // Each error also shows on the terminal.
    EXPECT_EQ(CountContaining(SplitLines(run.out), "Errors: "), c.status == 0 ? 0 : 1) << run.out;
  }
}

// A run that does nothing for want of a setting says so, on stderr and in
// the host log, and still ends with its (empty) summary there.
TEST(MaintenanceRun, ARunThatDoesNothingSaysWhichSettingIsMissing) {
  struct Case {
    std::string settings;
    std::string said;
  };
  // Status 0 is expected for each of these, as a missing setting here is told but not counted as
  // an error. In the row with both AddFiles and ID3Update set, a single message is expected, and
  // it is the one about ID3Update.
  const std::vector<Case> cases = {
      {"", "no mode is set: nothing was done"},
      {"ID3Write=1\n", "ID3Write is set, but LibraryRoot is not: nothing was done"},
      {"AddFiles=1\nID3Update=1\n", "ID3Update is set, but LibraryRoot is not: nothing was done"},
      {"Reconcile=1\n", "LibraryRoot is not set: no music folder was reconciled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // A new house for each case, so that the log lines counted below can only come from this
    // case's run.
    MaintenanceHouse house;
    house.Settings(c.settings);
    const ProgramResult run = house.Run();
    EXPECT_EQ(run.status, 0) << run.err;
    // Compared whole, line end included, so a second line on stderr would fail the test as well as
    // a changed one.
    EXPECT_EQ(run.err, "kvoMusicManagement: " + c.said + "\n");
    const std::vector<std::string> log = house.HostLog();
    EXPECT_EQ(CountContaining(log, "kvoMusic\t" + c.said), 1) << ::testing::PrintToString(log);
    // Must stop the test when the log is empty, because back() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(),
              "kvoMusic\tSummary: albums: 0 added, 0 removed, 0 renamed; tracks: 0 added, 0 removed, 0 renamed; "
              "music files: 0 copied, 0 renamed, 0 deleted; playlist files: 0 deleted; tags: 0 written");
  }
}

// The last line a run prints: what it changed.
TEST(MaintenanceRun, ARunEndsWithWhatItChanged) {
  MaintenanceHouse house;
  // The first two files already have the name their tags call for, artist and title; the third,
  // "03 Three.mp3", does not. That gives the first run its 3 tracks added and 1 music file
  // renamed.
  house.Write("Music/Ann/Tide/Ann - One.mp3", MusicFile("One", "Ann", "Tide", 1));
  house.Write("Music/Ann/Tide/Ann - Two.mp3", MusicFile("Two", "Ann", "Tide", 2));
  house.Write("Music/Ann/Tide/03 Three.mp3", MusicFile("Three", "Ann", "Tide", 3));  // named after its tag
  fs::create_directories(house.Home() / "Pla");
  fs::create_directories(house.Home() / "M3u");
  house.Settings("Reconcile=1\nLibraryRoot=" + (house.Home() / "Music").string() + "\nPlayListPath=" +
                 (house.Home() / "Pla").string() + "\nPlayListPath2=" + (house.Home() / "M3u").string() + "\n");
  // Gives an empty string for a run that printed nothing, so the comparison fails with a readable
  // message instead of reading past an empty vector.
  const auto last_line = [](const ProgramResult& run) {
    const std::vector<std::string> lines = SplitLines(run.out);
    return lines.empty() ? std::string() : lines.back();
  };
  const ProgramResult first = house.Run();
  EXPECT_EQ(first.status, 0) << first.err;
  const std::string summary =
      "Summary: albums: 1 added, 0 removed, 0 renamed; tracks: 3 added, 0 removed, 0 renamed; "
      "music files: 0 copied, 1 renamed, 0 deleted; playlist files: 0 deleted; tags: 0 written";
  EXPECT_EQ(last_line(first), summary);
  // The host log keeps it too: a run started from the setup window has no terminal.
  EXPECT_EQ(house.HostLog().back(), "kvoMusic\t" + summary);
  // Taking one song away between the runs leaves exactly one change to find. The second run must
  // count 1 track removed and 0 added, which also shows that the file renamed by the first run is
  // recognised and not taken for a new song.
  fs::remove(house.Home() / "Music/Ann/Tide/Ann - Two.mp3");
  const ProgramResult second = house.Run();
  EXPECT_EQ(second.status, 0) << second.err;
  // The compared beginning stops after the renamed files, so the counts of deleted music files,
  // playlist files and tags are left open here.
  EXPECT_EQ(last_line(second).rfind("Summary: albums: 0 added, 0 removed, 0 renamed; tracks: 0 added, 1 removed, "
                                    "0 renamed; music files: 0 copied, 0 renamed, ",
                                    0),
            0u)
      << second.out;
}

// A setting that is no number where one is needed stops the start-up; the
// reason names the setting, its text and file, and what it must be.
TEST(MaintenanceRun, ABadNumberInTheSettingsIsNamedWithItsText) {
  struct Case {
    std::string settings;
    std::string said;  // "@": where the setting is
  };
  // The rows cover an empty value, text after a leading digit ("3 rows" is not read as 3), numbers
  // outside the 16-bit range (40000 is above 32767) and flags that are words. Each row sets a mode
  // that is to run, or tries to. With no mode set, bad counts merely draw a warning and status 0,
  // as the case "count settings that are no number" further down expects.
  const std::vector<Case> cases = {
      {"AlbumPicker=1\nImagesWide=\n", "setting ImagesWide=\"\" @ is not a number: give it a whole number"},
      {"Reconcile=1\nMaxPlaylistLength=40000\n",
       "setting MaxPlaylistLength=\"40000\" @ is outside -32768 to 32767: give it a whole number within them"},
      {"AlbumPicker=1\nImagesHigh=3 rows\n", "setting ImagesHigh=\"3 rows\" @ is not a number: give it a whole number"},
      {"AlbumPicker=1\nPickerMinimum=99999\n",
       "setting PickerMinimum=\"99999\" @ is outside -32768 to 32767: give it a whole number within them"},
      {"AlbumPicker=1\nPickerFormatOption=yes\n",
       "setting PickerFormatOption=\"yes\" @ is not a number, True or False: give it 1 (on) or 0 (off)"},
      // A mode flag: not read as "no mode is set".
      {"Reconcile=yes\n",
       "setting Reconcile=\"yes\" @ is not a number, True or False, so which mode to run is not known: give it 1 (the "
       "mode to run) or 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    MaintenanceHouse house;
    house.Settings(c.settings);
    const ProgramResult run = house.Run();
    // The place of the setting holds the path of this house, which differs from case to case, so
    // it can be filled in only now.
    const std::string said =
        ReplaceAll(c.said, "@", "of section [Corvane] in " + (house.Home() / "Config/kvoMusic.ini").string());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "kvoMusicManagement: the start-up failed: " + said + "\n");
    // The host log has the reason without the words "the start-up failed: " that stderr puts
    // before it, and has it once.
    EXPECT_EQ(CountContaining(house.HostLog(), "kvoMusic\t" + said), 1) << ::testing::PrintToString(house.HostLog());
  }
}

// A procedure's name, or the number of its statement, in a message: what
// the handlers log for a failure of the program's own, never for a fault of
// the house.
std::string InternalName(const std::string& line) {
  static const std::regex kStatement(" Line [0-9]+ ");
  if (std::regex_search(line, kStatement)) return "a statement's number";
  // The first name found is returned instead of a plain true, so that a failed comparison with ""
  // prints which internal word slipped into the message.
  for (const char* name : {"kvoMusicShelfwise", "VerifyID3Tags", "aPlaToM3u_Click", "StoreID3", "TimeStamp",
                           "ProcessOneAlbum", "OutputReconcileTable", "BuildAlbumPicker", "ID3 Management", "Error:",
                           "filesystem error"}) {
    if (line.find(name) != std::string::npos) return name;
  }
  return "";
}

// Gives the owner back the right to every folder and file under `root`
// that a case took away.
void MakeEveryFolderWritable(const fs::path& root) {
  // The overloads that take an error code do not throw, so an entry whose rights cannot be changed
  // does not keep the others from being restored.
  std::error_code ignored;
  // Comes before the listing below: a folder that lost its read or search right can be listed only
  // after the owner has it back.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
  // Looks at the entry itself and not at what a symbolic link points to, so the walk does not
  // descend through a link to a folder and cannot run in a circle.
  if (!fs::is_directory(fs::symlink_status(root, ignored))) return;
  for (const auto& entry : fs::directory_iterator(root, ignored)) MakeEveryFolderWritable(entry.path());
}

// How a case's run is made.
enum class RunAs {
  kUser,          // as the test's user
  kHeld,          // held to the permissions of files and folders
  kCtrlCAtStart,  // with Ctrl-C pressed as the program starts
};

// Translates a case's way of running into the house's call. The switch has no default, so
// compilers that check switches over an enum can point out a new way that is not handled here;
// kUser leaves the switch for the plain run at the end.
ProgramResult RunCase(const MaintenanceHouse& house, RunAs how) {
  switch (how) {
    case RunAs::kHeld: return house.RunHeldToPermissions();
    case RunAs::kCtrlCAtStart: return house.RunWithCtrlCAtStart();
    case RunAs::kUser: break;
  }
  return house.Run();
}

// Each failure a user can mend is told with what to do about it: once, on
// stderr and in the host log, whatever the number of playlists it touches.
TEST(MaintenanceRun, EachMessageSaysWhatTheUserCanDo) {
  // In settings, err and logged an "@" stands for the home folder of the case's house; it is
  // replaced where the text is used, because the path is not known when the table is built. In err
  // a line end separates the lines expected on stderr, in their order.
  struct Case {
    const char* name;
    std::string settings;                        // "" for none beyond the library's
    std::function<void(MaintenanceHouse&)> set;  // the house made so before the run; none for as it is
    std::string hold;                            // SQL another program runs and holds through the run
    int status;
    std::string err;     // the beginning of each line of stderr after "kvoMusicManagement: "
    std::string logged;  // a line of the host log, once; empty: the host log has no line of the run
    // The default lets a row leave out its last value; rows that depend on file permissions or on
    // a signal are the ones that set it.
    RunAs how = RunAs::kUser;
  };
  const std::string dated =
      "file is not a database: the dated copies the runs made of the database (its name, then \"_Copy Dated_\" and a "
      "date) lie beside it";
  const std::string locked = ": another program holds the library database; run again once it is done";
  // A file with contents but no SQLite header, which SQLite refuses as "not a database". The empty
  // file below is a different case.
  const auto damage = [](MaintenanceHouse& house) { test::WriteFile(house.DatabasePath(), std::string(4096, 'x')); };
  // SQLite takes a file of no bytes for a valid database without tables, so opening it raises no
  // error. The program has to notice the empty file itself to give the message this case expects.
  const auto empty = [](MaintenanceHouse& house) { test::WriteFile(house.DatabasePath(), ""); };
  const auto disable = [](MaintenanceHouse& house) { house.Write("Config/settings.ini", "[Plugins]\nkvoMusic=0\n"); };
  // Takes the write bits away and leaves the others. On a folder that forbids making, renaming or
  // removing entries in it, but not writing to files already there; folders below it are not
  // touched. Root is not bound by such bits, so the cases that use this run as kHeld.
  const auto read_only = [](const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  };
  // Takes all rights away: a file can then not be opened, a folder neither listed nor entered.
  const auto unreadable = [](const fs::path& path) { fs::permissions(path, fs::perms::none); };
  // Returns a function for the set field. The command is captured by value because the function is
  // called long after the argument is gone. The connection is a temporary that ends with the
  // statement, so it is not open during the run; a lock held through the run is what the hold
  // field is for.
  const auto sql = [](const std::string& command) {
    return [command](MaintenanceHouse& house) { house.OpenDatabase().ExecuteCommand(command); };
  };
  // Ends with a line end, as any settings text of a case must, because the loop puts LibraryRoot
  // directly behind it.
  const std::string reconcile = "Reconcile=1\nPlayListPath=@/Pla\n";
  const std::string give_right = ": give the user who runs the program the right to it (its permissions, or its folder's)";
  const std::string database = "@/Data/kvoMusic/kvoMusic.mdb";
  // Status 3 goes with runs that went on to their end with errors logged, status 1 with those that
  // stopped or never started. The lambdas that capture by reference use helpers of this test body,
  // which outlive the table.
  const std::vector<Case> cases = {
      // Settings.
      {"reconcile without PlayListPath", "Reconcile=1\n", nullptr, "", 3,
       "the run ended with 1 error in the host log, the first: PlayListPath is not set: no playlist was generated",
       "kvoMusic\tPlayListPath is not set: no playlist was generated"},
      {"PlaToM3u without PlayListPath2", "PlaToM3u=1\nPlayListPath=@/Pla\n", nullptr, "", 3,
       "the run ended with 1 error in the host log, the first: PlayListPath2 is not set: no playlist was converted",
       "kvoMusic\tPlayListPath2 is not set: no playlist was converted"},
      {"ID3Write with a LibraryRoot that names no folder", "ID3Write=1\nLibraryRoot=@/Gone\n", nullptr, "", 3,
       "the run ended with 1 error in the host log, the first: the folder @/Gone that LibraryRoot names does not "
       "exist: no tag was written",
       "kvoMusic\tthe folder @/Gone that LibraryRoot names does not exist: no tag was written"},
      {"a folder list that names a library folder twice", "LibraryDepthOption=1\n" + reconcile,
       [](MaintenanceHouse& house) {
         // The same folder on both lines. It exists, as the loop writes playlists into it before
         // this runs, so the repetition is the one thing to complain about.
         const std::string line = (house.Home() / "Pla").string() + "\n";
         house.Write("Music/folders.txt", line + line);
       },
       "", 1,
       "the start-up failed: the folder list @/Music/folders.txt names the library folder @/Pla, which "
       "@/Music/folders.txt names already: name each library folder once",
       "kvoMusic\tthe folder list @/Music/folders.txt names the library folder @/Pla, which"},
      {"a database setting that names a folder", "Vazodo_CDJ_DB=@/Pla\n" + reconcile, nullptr, "", 1,
       "the run stopped: the library database @/Pla is a folder, not a file: setting Vazodo_CDJ_DB names the "
       "library's file",
       "is a folder, not a file: setting Vazodo_CDJ_DB names the library's file (default: Data/kvoMusic/kvoMusic.mdb "
       "of the host folder)"},
      {"count settings that are no number", "MaxPlaylistLength=abc\nPickerMinimum=\n", nullptr, "", 0,
       "setting PickerMinimum=\"\" is not a number: it counts as 1\n"
       "setting MaxPlaylistLength=\"abc\" is not a number: it counts as 0\n"
       "no mode is set: nothing was done",
       "kvoMusic\tsetting MaxPlaylistLength=\"abc\" is not a number: it counts as 0"},
      {"kvoMusic not enabled", "Reconcile=1\n", disable, "", 1,
       "kvoMusic must be enabled to perform management activities: set kvoMusic=1 in section [Plugins] of the host "
       "folder's Config/settings.ini",
       "kvoMusic\tkvoMusic must be enabled to perform management activities"},
      // The runs that do nothing: said where a newcomer finds it.
      {"no settings file", "Reconcile=1\n", [](MaintenanceHouse& house) { fs::remove(house.Home() / "Config/kvoMusic.ini"); },
       "", 1, "the settings file @/Config/kvoMusic.ini is missing: nothing was done (kvohost's setup window writes it",
       "kvoMusic\tkvoMusicManagement: the settings file @/Config/kvoMusic.ini is missing: nothing was done"},
      {"a read-only Logs folder no run made its lock file in", "Reconcile=1\n",
       [&](MaintenanceHouse& house) { read_only(house.Home() / "Logs"); }, "", 1,
       "the run did not start: its lock file @/Logs/kvoMusicManagement.lock (one run at a time on a host folder) "
       "cannot be made (Permission denied): the folder @/Logs must be a folder this user may write",
       "", RunAs::kHeld},
      {"Ctrl-C as the run starts", "Reconcile=1\n", nullptr, "", 130,
       "aborted by Ctrl-C as the run started: nothing was done", "", RunAs::kCtrlCAtStart},
      // Files and folders.
      {"a song the tag check cannot rename", reconcile,
       [&](MaintenanceHouse& house) {
         // The new name no longer fits the tag, whose title is One, so the run wants to rename the
         // file back. Renaming needs the right to write the folder, not the file, hence the folder
         // is made read-only, and only after the test has done its own rename.
         const fs::path album = house.Home() / "Music/Ann/Tide";
         fs::rename(album / "Ann - One.mp3", album / "Ann - 01.mp3");
         read_only(album);
       },
       "", 3,
       "the run ended with 1 error in the host log, the first: cannot rename @/Music/Ann/Tide/Ann - 01.mp3 to "
       "@/Music/Ann/Tide/Ann - One.mp3: Permission denied" +
           give_right,
       "kvoMusic\tcannot rename @/Music/Ann/Tide/Ann - 01.mp3 to @/Music/Ann/Tide/Ann - One.mp3: Permission denied",
       RunAs::kHeld},
      {"a song the run cannot read", reconcile,
       [&](MaintenanceHouse& house) { unreadable(house.Home() / "Music/Ann/Tide/Ann - One.mp3"); }, "", 3,
       "the run ended with 2 errors in the host log, the first: Cannot read file @/Music/Ann/Tide/Ann - One.mp3: "
       "Permission denied" +
           give_right,
       "kvoMusic\tReconcile skipped @/Music/Ann/Tide/Ann - One.mp3: the file cannot be read (Permission denied" +
           give_right + ")",
       RunAs::kHeld},
      {"an artist folder the run cannot read", reconcile,
       [&](MaintenanceHouse& house) { unreadable(house.Home() / "Music/Dee"); }, "", 3,
       "the run ended with 3 errors in the host log, the first: cannot read the folder @/Music/Dee: Permission "
       "denied" +
           give_right,
       "kvoMusic\tReconcile skipped @/Music/Dee: the folder cannot be read (Permission denied" + give_right + ")",
       RunAs::kHeld},
      {"a playlist folder the run cannot write", reconcile, [&](MaintenanceHouse& house) { read_only(house.Home() / "Pla"); },
       "", 3, "the run ended with 8 errors in the host log, the first: cannot ",
       "kvoMusic\tcannot create @/Pla/Ann.pla: Permission denied" + give_right, RunAs::kHeld},
      {"a playlist folder whose dated copy cannot be made", "Reconcile=1\nPlayListPath=@/Lists/Pla\n",
       [&](MaintenanceHouse& house) {
         // The dated copy of the playlist folder is made beside it, in Lists. Making Lists
         // read-only and leaving Lists/Pla writable lets the playlists be written while the copy
         // fails, so the run counts a single error.
         fs::create_directories(house.Home() / "Lists/Pla");
         read_only(house.Home() / "Lists");
       },
       "", 3, "the run ended with 1 error in the host log, the first: the backup @/Lists/Pla_Copy Dated_",
       "could not be made, and no part of it is kept: Permission denied" + give_right, RunAs::kHeld},
      {"a tag the run cannot write", "ID3Write=1\n",
       [&](MaintenanceHouse& house) {
         // This case needs a library already in the database, so it makes a complete reconcile run
         // first, with settings of its own in which it replaces the "@" itself.
         const std::string settings = "LibraryRoot=" + (house.Home() / "Music").string() + "\n";
         house.Settings(ReplaceAll(reconcile, "@", house.Home().string()) + settings);
         // An ASSERT needs a function that returns void, which this lambda does; when it fails it
         // leaves the lambda, not the test around it.
         ASSERT_EQ(house.Run().status, 0);
         // The files were written with track number 1, so 7 in the database gives ID3Write a
         // difference to write into Ann's file. Without it there would be no write to refuse.
         house.OpenDatabase().ExecuteCommand("UPDATE Tracks SET Track = 7 WHERE Artist = 'Ann'");
         // Done after the preparing run and before the run under test, which gets its ID3Write
         // settings in the next statement.
         read_only(house.Home() / "Music/Ann/Tide/Ann - One.mp3");
         house.Settings("ID3Write=1\n" + settings);
       },
       "", 3,
       "the run ended with 1 error in the host log, the first: Cannot open @/Music/Ann/Tide/Ann - One.mp3 for "
       "writing: Permission denied" +
           give_right,
       "kvoMusic\tCannot open @/Music/Ann/Tide/Ann - One.mp3 for writing: Permission denied" + give_right,
       RunAs::kHeld},
      {"an album picker folder the run cannot write", "AlbumPicker=1\n",
       [&](MaintenanceHouse& house) {
         // The folder itself is there, so the failure comes from making AlbumPicker.building
         // inside it. That stops the whole build, hence status 1 and not 3.
         fs::create_directories(house.Home() / "html/kvoMusic");
         read_only(house.Home() / "html/kvoMusic");
       },
       "", 1,
       "the album picker build stopped: cannot make the folder @/html/kvoMusic/AlbumPicker.building: Permission "
       "denied" +
           give_right,
       "kvoMusic\tcannot make the folder @/html/kvoMusic/AlbumPicker.building: Permission denied" + give_right,
       RunAs::kHeld},
      {"a report the run cannot write", "ReconcileOption=1\n" + reconcile,
       [](MaintenanceHouse& house) { fs::create_directories(house.Home() / "Data/kvoMusic/kvoMusicReconcile.csv"); },
       "", 3,
       "the run ended with 1 error in the host log, the first: cannot replace @/Data/kvoMusic/kvoMusicReconcile.csv: "
       "Is a directory",
       "kvoMusic\tcannot replace @/Data/kvoMusic/kvoMusicReconcile.csv: Is a directory"},
      // The database.
      {"a file that is no database", "Reconcile=1\n", damage, "", 1, "the run stopped: cannot open database ", dated},
      // Said as what the file is, not as the first query that misses a table.
      {"an empty database file", "Reconcile=1\n", empty, "", 1, "the run stopped: the library database ",
       "is an empty file, not a library: the dated copies the runs made of the database (its name, then "
       "\"_Copy Dated_\" and a date) lie beside it (kvohost makes the tables of a new, empty library in it when it "
       "next starts)"},
      {"a database another program reads and writes", "Reconcile=1\n", nullptr, "BEGIN EXCLUSIVE", 1,
       "the run stopped: ", locked},
      {"a database another program writes", "Reconcile=1\n", nullptr, "BEGIN IMMEDIATE", 1, "the run stopped: ",
       locked},
      // Said as missing, and what makes a library there, not as a file SQLite cannot open.
      {"a database file that is missing", "Reconcile=1\n", [](MaintenanceHouse& house) { fs::remove(house.DatabasePath()); },
       "", 1, "the run stopped: the library database ",
       "is missing (kvohost makes a new, empty library there when it next starts; setting Vazodo_CDJ_DB names the "
       "file where the library lies elsewhere)"},
      {"a database the user may not write", reconcile, [&](MaintenanceHouse& house) { read_only(house.DatabasePath()); },
       "", 1,
       "the run stopped: cannot use the database " + database +
           ": attempt to write a readonly database: the user who runs the program must be able to write the library "
           "database and its folder",
       "attempt to write a readonly database: the user who runs the program must be able to write the library "
       "database and its folder",
       RunAs::kHeld},
      {"a table the library lacks", reconcile, sql("DROP TABLE SpinnerGenre"), "", 1,
       "the run stopped: cannot use the database " + database +
           ": no such table: SpinnerGenre: kvohost makes the tables a library lacks when it next starts",
       "no such table: SpinnerGenre: kvohost makes the tables a library lacks when it next starts"},
      {"a genre number outside 0 to 255", reconcile,
       sql("INSERT INTO SpinnerGenre (GenreID, Genre) VALUES (300, 'Loud')"), "", 1,
       "the run stopped: table SpinnerGenre of the library database " + database +
           " holds the genre number 300, outside 0 to 255, in its row of ID ",
       ": mend or delete that row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its house in its own way, so none may be shared.
    MaintenanceHouse house;
    // Songs of four artists, whose playlists the run would write, and three .pla playlists to convert.
    for (const std::string artist : {"Ann", "Bob", "Cy", "Dee"}) {
      // Tags and file names agree, so a reconcile of the untouched house has nothing to rename,
      // and an error in a case comes from what its set function did.
      house.Write("Music/" + artist + "/Tide/" + artist + " - One.mp3", MusicFile("One", artist, "Tide", 1));
    }
    for (const std::string name : {"a.pla", "b.pla", "c.pla"}) {
      house.Write("Pla/" + name, "CDJ Playlist V1.1\nX 1\n");
    }
    // LibraryRoot is added to the settings of each case. The case with LibraryRoot=@/Gone thus has
    // two such lines, and its expected message names @/Gone: the first of them is the one that
    // counts.
    house.Settings(ReplaceAll(c.settings, "@", house.Home().string()) + "LibraryRoot=" +
                   (house.Home() / "Music").string() + "\n");
    // Runs after the songs, playlists and settings are in place, so a case can remove or replace
    // them, such as the one that deletes kvoMusic.ini. An empty function, from nullptr in the
    // table, is skipped.
    if (c.set) c.set(house);
    // Declared outside the if, so that the connection and its open transaction last through the
    // run. In SQLite BEGIN IMMEDIATE keeps other writers out, and BEGIN EXCLUSIVE, with a rollback
    // journal, readers as well. Being declared after the house, it is also closed before the house
    // goes.
    std::optional<db::Database> other;
    if (!c.hold.empty()) {
      other.emplace(house.OpenDatabase());
      other->ExecuteCommand(c.hold);
    }
    const ProgramResult run = RunCase(house, c.how);
    // Must come before the checks, which read the log, query the database and list folders of the
    // house, and before an assertion can leave the test with rights still missing.
    MakeEveryFolderWritable(house.Home());
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::vector<std::string> err = SplitLines(run.err);
    const std::vector<std::string> said = SplitLines(ReplaceAll(c.err, "@", house.Home().string()));
    // The loop below uses one index for both lists, so their sizes must agree. Since each case
    // expects at least one line, this also makes err.front() further down valid.
    ASSERT_EQ(err.size(), said.size()) << run.err;
    for (std::size_t n = 0; n < err.size(); ++n) {
      EXPECT_EQ(err[n].rfind("kvoMusicManagement: " + said[n], 0), 0u) << err[n];
    }
    const std::vector<std::string> log = house.HostLog();
    if (c.logged.empty()) {
      // The cases with nothing to find in the log are those that end before the run can write
      // there: the Logs folder is read-only, or Ctrl-C came at the start. Comparing with an empty
      // vector prints any stray lines.
      EXPECT_EQ(log, std::vector<std::string>{});
    } else {
      EXPECT_EQ(CountContaining(log, ReplaceAll(c.logged, "@", house.Home().string())), 1)
          << ::testing::PrintToString(log);
    }
    // A run that says it did nothing is held to it: no track in the database and no dated copy.
    // Only the first line on stderr is looked at, so the case of the bad count settings, which
    // says "nothing was done" in its third line, does not come in here.
    if (c.status == 130 || err.front().find("nothing was done") != std::string::npos ||
        err.front().find("did not start") != std::string::npos) {
      EXPECT_EQ(house.Column("SELECT COUNT(*) FROM Tracks"), std::vector<std::string>{"0"});
      // Dated copies lie beside what they copy: those of the playlist folder in the home folder,
      // those of the database in the folder of its file. Both places have to be searched.
      for (const fs::path& folder : {house.Home(), house.DatabasePath().parent_path()}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
          EXPECT_EQ(entry.path().filename().string().find("_Copy Dated_"), std::string::npos) << entry.path();
        }
      }
    }
    // One failure must not draw a second complaint about a path that is supposedly not there,
    // unless that is what the case is about.
    if (c.logged.find("does not exist") == std::string::npos) {
      EXPECT_EQ(CountContaining(log, "does not exist"), 0) << ::testing::PrintToString(log);
    }
    // For a stopped run the logged text must also be the very end of the stderr line, so in these
    // rows it has to reach to the end of the message. Between the two stays open what the table
    // cannot know, such as the row ID in the case of genre number 300.
    if (c.status == 1 && c.err.starts_with("the run stopped: ")) {
      EXPECT_TRUE(run.err.ends_with(ReplaceAll(c.logged, "@", house.Home().string()) + "\n")) << run.err;
    }
    // A newcomer meets no procedure of the program, nor the number of its statement.
    for (const std::vector<std::string>* lines : {&err, &log}) {
      for (const std::string& line : *lines) EXPECT_EQ(InternalName(line), "") << line;
    }
  }
}

// A run whose lines the host log cannot take (its folder read-only) says so
// in its status: a scheduler that keeps no output would have no log of it.
TEST(MaintenanceRun, ARunWhoseLogCannotBeWrittenSaysSoInItsStatus) {
  MaintenanceHouse house;
  house.Write("Music/Ann/Tide/Ann - One.mp3", MusicFile("One", "Ann", "Tide", 1));
  fs::create_directories(house.Home() / "Pla");
  fs::create_directories(house.Home() / "M3u");
  house.Settings("Reconcile=1\nLibraryRoot=" + (house.Home() / "Music").string() + "\nPlayListPath=" +
                 (house.Home() / "Pla").string() + "\nPlayListPath2=" + (house.Home() / "M3u").string() + "\n");
  const fs::path logs = house.Home() / "Logs";
  // The lock file is made beforehand because the run could not create it in a read-only folder and
  // would not start, as a case of the test above shows. A file that exists can still be opened for
  // writing there.
  test::WriteFile(logs / "kvoMusicManagement.lock", "");
  // Replaces the permissions as a whole: all may read and enter the folder, none may write it. So
  // host.log, which does not exist yet, cannot be created.
  fs::permissions(logs, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const ProgramResult run = house.RunHeldToPermissions();
  // Given back before the first assertion that could end the test early.
  fs::permissions(logs, fs::perms::owner_all, fs::perm_options::add);
  // The reconcile itself has nothing to complain of; the lost log alone turns the status into 3.
  EXPECT_EQ(run.status, 3) << run.err;
  const std::vector<std::string> err = SplitLines(run.err);
  ASSERT_FALSE(err.empty());
  // The text between this beginning and the end checked next is the system's reason, which is left
  // open.
  EXPECT_EQ(err.back().rfind("kvoMusicManagement: the run's lines could not be written to the host log (", 0), 0u)
      << err.back();
  EXPECT_TRUE(err.back().ends_with("): they went to stderr alone")) << err.back();
  // Every line is there all the same.
  EXPECT_EQ(CountContaining(err, "Summary: "), 1) << run.err;
  // Shows that the folder really was closed to the run; otherwise the checks above would prove
  // nothing about a log that fails.
  EXPECT_FALSE(fs::exists(logs / "host.log"));
}

TEST(MaintenanceRun, ASecondRunWhileOneIsAtWorkDoesNothingAndSaysSo) {
  MaintenanceHouse house;
  house.Write("Music/Ann/Tide/Ann - One.mp3", MusicFile("One", "Ann", "Tide", 1));
  fs::create_directories(house.Home() / "Pla");
  fs::create_directories(house.Home() / "M3u");
  house.Settings("Reconcile=1\nLibraryRoot=" + (house.Home() / "Music").string() + "\nPlayListPath=" +
                 (house.Home() / "Pla").string() + "\nPlayListPath2=" + (house.Home() / "M3u").string() + "\n");
  const std::vector<std::string> arguments{"--home", house.Home().string()};
  {
    // The first run, held still once its window shows.
    test::Process first(test::ManagementProgram(), arguments);
    // The first line of output is the sign that the run has got past its start. The time limit
    // keeps a program that prints nothing from hanging the test.
    ASSERT_TRUE(first.ReadLine(std::chrono::seconds(30)).has_value());
    // A stopped process keeps its locks and its open files, so the second run surely meets the
    // first at work, however quick the reconcile would have been.
    first.Signal(SIGSTOP);
    const ProgramResult second = house.Run();
    // Let go before the checks; a process still stopped could not end, and the wait below would
    // run out.
    first.Signal(SIGCONT);
    EXPECT_EQ(second.status, 4) << second.err;
    // The number in the message must be that of the run that holds the folder, not that of the one
    // refused.
    EXPECT_EQ(second.err, "kvoMusicManagement: another maintenance run (process " + std::to_string(first.Pid()) +
                              ") is at work on this host folder: this run did nothing\n");
    EXPECT_EQ(second.out, "");
    // The first run must end normally after the encounter, which shows that the second disturbed
    // nothing it needs.
    EXPECT_EQ(first.Wait(std::chrono::seconds(60)), std::optional<int>(0)) << first.Stderr();
    // The refusal is the one trace the second run leaves: a line in the host log, so that a
    // scheduler's missed run can be found there.
    EXPECT_EQ(CountContaining(house.HostLog(), "is at work on this host folder"), 1);
  }
  {
    // A run killed while it worked leaves nothing that stops the next.
    test::Process killed(test::ManagementProgram(), arguments);
    ASSERT_TRUE(killed.ReadLine(std::chrono::seconds(30)).has_value());
    // SIGKILL cannot be caught, so the run has no chance to tidy up after itself. What it leaves
    // behind is what the next run has to cope with.
    killed.Signal(SIGKILL);
    // A death by signal is reported as shells do it, as 128 plus the signal's number: with SIGKILL
    // being 9, that is 137.
    EXPECT_EQ(killed.Wait(std::chrono::seconds(30)), std::optional<int>(128 + SIGKILL));
    const ProgramResult next = house.Run();
    EXPECT_EQ(next.status, 0) << next.err;
  }
  // Three runs have worked on this library, one of them cut off, and the song must still be there
  // as a single row.
  EXPECT_EQ(house.Column("SELECT Title FROM Tracks"), std::vector<std::string>{"One"});
}

TEST(MaintenanceRun, AFolderThatIsNotAHostFolderGetsNothingWritten) {
  // A bare folder instead of a house, because the missing Config folder is the point of the test.
  const test::TempFolder temp("not-a-host");
  // Gives the folder something that belongs to the user, so the listing at the end can show both
  // that it is kept and that nothing was added.
  test::WriteFile(temp / "notes.txt", "mine");
  const ProgramResult run = test::RunProgram(test::ManagementProgram(), {"--home", temp.Path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kvoMusicManagement: " + temp.Path().string() +
                         " is not a host folder: it has no Config folder "
                         "(kvohost --home " +
                         temp.Path().string() + " makes one)\n");
  std::vector<std::string> entries;
  // Walks into subfolders too, so a Config, Logs or Data folder made by mistake would appear in
  // the list.
  for (const auto& entry : fs::recursive_directory_iterator(temp.Path())) entries.push_back(entry.path().string());
  EXPECT_EQ(entries, std::vector<std::string>{(temp / "notes.txt").string()});
}

// A library of a few albums whose reconcile writes many rows.
void WriteLibrary(const MaintenanceHouse& house, int albums) {
  // Ten songs to an album, numbered from 1 as in their tags: 3 albums make 30 files under "Album
  // 0" to "Album 2". File names follow the tags, so a reconcile has rows to write but nothing to
  // rename.
  for (int a = 0; a < albums; ++a) {
    const std::string album = "Album " + std::to_string(a);
    for (int t = 1; t <= 10; ++t) {
      const std::string title = "Song " + std::to_string(t);
      house.Write("Music/Ann/" + album + "/Ann - " + title + ".mp3", MusicFile(title, "Ann", album, t));
    }
  }
}

TEST(MaintenanceRun, ReadOnlyDatabaseStopsTheRunAtItsFirstWrite) {
  // The read-only folder is made by a mount, which needs a mount namespace of its own to stay out
  // of the rest of the system. Where that cannot be had, the test is skipped instead of failed.
  if (!test::PrivateMountsAvailable()) GTEST_SKIP() << "no mount namespace for this test";
  MaintenanceHouse house;
  WriteLibrary(house, 3);
  house.Settings("Reconcile=1\nLibraryRoot=" + (house.Home() / "Music").string() + "\n");
  const std::string data = (house.Home() / "Data" / "kvoMusic").string();
  // The folder is first mounted onto itself, then that mount is made read-only, which leaves the
  // rest of the house writable, the host log included. Unlike permission bits, a read-only mount
  // binds root too.
  const ProgramResult run = house.RunWithMounts("mount --bind '" + data + "' '" + data + "'\nmount -o remount,bind,ro '" +
                                                data + "'");
  EXPECT_EQ(run.status, 1) << run.err;
  ASSERT_EQ(SplitLines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("kvoMusicManagement: the run stopped: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("readonly database"), std::string::npos) << run.err;
  const std::vector<std::string> log = house.HostLog();
  EXPECT_EQ(CountContaining(log, "readonly database"), 1) << ::testing::PrintToString(log);
  // The library has 30 songs, so a run that carried on and logged each refused write would go far
  // beyond this limit.
  EXPECT_LE(log.size(), 4u) << "the run went on after the database refused a write: " << ::testing::PrintToString(log);
  EXPECT_EQ(house.Column("SELECT COUNT(*) FROM Tracks"), std::vector<std::string>{"0"});
}

TEST(MaintenanceRun, FullDiskStopsTheRunAtItsFirstFailedWrite) {
  if (!test::PrivateMountsAvailable()) GTEST_SKIP() << "no mount namespace for this test";
  MaintenanceHouse house;
  // 400 songs in 40 albums of ten: number 25 goes to "Album 2" as track 6. The rows they need must
  // outgrow the little room left on the small disk.
  for (int n = 0; n < 400; ++n) {
    const std::string title = "A song with a long title " + std::to_string(n);
    house.Write("Intake/Ann/Album " + std::to_string(n / 10) + "/" + title + ".mp3",
                MusicFile(title, "Ann", "Album " + std::to_string(n / 10), n % 10 + 1));
  }
  fs::create_directories(house.Home() / "Library");
  const fs::path small = house.Home() / "Small";
  fs::create_directories(small);
  // The database setting points into the small file system, while the intake and the library stay
  // outside it. So what runs out of room is the database, not the copying of music.
  house.Settings("AddFiles=1\nVazodo_CDJ_DB=" + (small / "kvoMusic.mdb").string() + "\nFromFilesPath=" +
                 (house.Home() / "Intake").string() + "\nLibraryRoot=" + (house.Home() / "Library").string() + "\n");
  // A file system with room for the database and a few pages more.
  const auto size_kib = fs::file_size(house.DatabasePath()) / 1024 + 24;
  // The size is that of the database in KiB plus 24; one of 102400 bytes would get 124k. The new
  // mount is empty, so the database has to be copied in after it, within the same script.
  const ProgramResult run = house.RunWithMounts("mount -t tmpfs -o size=" + std::to_string(size_kib) + "k tmpfs '" +
                                                small.string() + "'\ncp '" + house.DatabasePath().string() + "' '" +
                                                small.string() + "/'");
  EXPECT_EQ(run.status, 1) << run.err;
  ASSERT_EQ(SplitLines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("kvoMusicManagement: the run stopped: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("disk is full"), std::string::npos) << run.err;
  // The table, the file and the cause, not the statement.
  EXPECT_NE(run.err.find("cannot write table "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" of " + (small / "kvoMusic.mdb").string() + ": "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("INSERT"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("make room on the library database's disk and run again (the dated copies"), std::string::npos)
      << run.err;
  const std::vector<std::string> log = house.HostLog();
  // Once, although hundreds of songs were still to come: the run gave up at the first write that
  // failed.
  EXPECT_EQ(CountContaining(log, "disk is full"), 1) << ::testing::PrintToString(log);
}

TEST(MaintenanceRun, PlaToM3uOnAFullDiskSaysWhyEachPlaylistWasNotWritten) {
  if (!test::PrivateMountsAvailable()) GTEST_SKIP() << "no mount namespace for this test";
  MaintenanceHouse house;
  WriteLibrary(house, 1);
  const fs::path m3u = house.Home() / "M3u";
  fs::create_directories(house.Home() / "Pla");
  fs::create_directories(m3u);
  const std::string folders = "PlayListPath=" + (house.Home() / "Pla").string() + "\nPlayListPath2=" + m3u.string() + "\n";
  // A first run, with the ordinary disk, fills the Albums table; the playlists below need the
  // number of an album that the library really has.
  house.Settings("Reconcile=1\nLibraryRoot=" + (house.Home() / "Music").string() + "\n" + folders);
  // Asserted, because the query that follows takes the first album and would throw if there were
  // none.
  ASSERT_EQ(house.Run().status, 0);
  const std::string cdjid = house.Column("SELECT CDJID FROM Albums").at(0);
  std::string entries = "CDJ Playlist V1.1\n";
  // Forty entries make each playlist long enough for a few of them to use up the small disk.
  for (int n = 0; n < 40; ++n) entries += cdjid + " -1\n";
  for (int n = 0; n < 6; ++n) house.Write("Pla/big" + std::to_string(n) + ".pla", entries);
  house.Settings("PlaToM3u=1\n" + folders);
  // A file system with room for a page or two of the playlists.
  const ProgramResult run = house.RunWithMounts("mount -t tmpfs -o size=8k tmpfs '" + m3u.string() + "'");
  // Status 3, not 1: a playlist that cannot be written is logged and the run goes on to the next,
  // whereas a database that refuses a write ends it.
  EXPECT_EQ(run.status, 3) << run.err;
  const std::vector<std::string> log = house.HostLog();
  const int refused = CountContaining(log, ".m3u: No space left on device");
  // Six long playlists compete for 8 KiB. One or two may still find room, which is why at least
  // four refusals are asked for and no exact number.
  EXPECT_GE(refused, 4) << ::testing::PrintToString(log);
  // Equal counts mean that no playlist is reported as unwritten without the cause beside it. The
  // tab is the one that follows the program's name in a log line, so the message must begin with
  // these words.
  EXPECT_EQ(CountContaining(log, "\tcannot write "), refused) << ::testing::PrintToString(log);
}

}  // namespace
}  // namespace kvo
