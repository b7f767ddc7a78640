#include "players/slot_programs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "support/eventually.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;

// Real programs: one per slot while it runs, a slot's program ended on its
// own, a slot whose program has ended starts another.
TEST(SlotProgramsTest, OneRunningProgramPerSlot) {
  SlotPrograms programs;
  ASSERT_TRUE(programs.Start(1, "sleep", {"30"}));
  EXPECT_TRUE(programs.Runs(1));
  EXPECT_FALSE(programs.Start(1, "sleep", {"30"})) << "the slot's program still runs";
  ASSERT_TRUE(programs.Start(2, "sleep", {"30"}));
  EXPECT_FALSE(programs.Runs(3));

  programs.End(1);
  EXPECT_FALSE(programs.Runs(1));
  EXPECT_TRUE(programs.Runs(2));
  ASSERT_TRUE(programs.Start(1, "true", {}));
  test::Eventually([&] { return !programs.Runs(1); }, 2s);
  EXPECT_TRUE(programs.Start(1, "sleep", {"30"})) << "a slot whose program ended starts another";

  EXPECT_THROW(programs.Start(4, "/no/such/program", {}), std::runtime_error);
  EXPECT_FALSE(programs.Runs(4));
}

// The keeper's end ends every program still running, one that ignores the
// request to end too; each program writes its process id first.
TEST(SlotProgramsTest, TheKeeperEndsEveryProgramStillRunning) {
  const test::TempFolder folder("slot-programs");
  const auto pid_file = [&](int slot) { return folder.Path() / ("pid" + std::to_string(slot)); };
  {
    SlotPrograms programs;
    // Each writes its number once it is ready (the second after setting its trap).
    ASSERT_TRUE(programs.Start(0, "sh", {"-c", "echo $$ > " + pid_file(0).string() + "; exec sleep 30"}));
    ASSERT_TRUE(programs.Start(1, "sh", {"-c", "trap '' TERM; echo $$ > " + pid_file(1).string() + "; exec sleep 30"}));
    const auto written = [&](int slot) { return test::ReadFile(pid_file(slot)).ends_with("\n"); };
    ASSERT_TRUE(test::Eventually([&] { return written(0) && written(1); }, 10s));
  }
  for (int slot = 0; slot < 2; ++slot) {
    const pid_t pid = std::stoi(test::ReadFile(pid_file(slot)));
    EXPECT_EQ(::kill(pid, 0), -1) << "slot " << slot << ": the program runs on";
  }
}

// The programs a keeper started are written down (in a folder it makes):
// the keeper of the next run (here beside it, as after a crash of the
// first) finds each one still running, the jukebox too, not one that ended
// nor one another boot wrote down, and takes it as its slot's program or
// ends it.
TEST(SlotProgramsTest, TheNextRunFindsTheProgramsTheRunBeforeLeftRunning) {
  const test::TempFolder folder("slot-programs");
  const auto file = [&] { return folder.Path() / "Data" / "programs.txt"; };
  SlotPrograms before(file);
  ASSERT_TRUE(before.Start(0, "sleep", {"30"}));
  ASSERT_TRUE(before.Start(1, "sleep", {"30"}));
  ASSERT_TRUE(before.Start(kJukeboxProgram, "sleep", {"30"}));
  ASSERT_TRUE(before.Start(2, "true", {}));
  ASSERT_TRUE(test::Eventually([&] { return !before.Runs(2); }, 10s));
  const auto first = before.ProgramOf(0);
  ASSERT_TRUE(first);

  SlotPrograms next(file);
  EXPECT_EQ(next.LeftBehind(0), first);
  EXPECT_TRUE(next.LeftBehind(1));
  EXPECT_FALSE(next.LeftBehind(2)) << "it ended";
  EXPECT_FALSE(next.LeftBehind(3));
  EXPECT_EQ(next.LeftBehind(kJukeboxProgram), before.ProgramOf(kJukeboxProgram));
  EXPECT_TRUE(next.EndLeftBehind(kJukeboxProgram, 100ms));

  // Taken: the slot's program, one per slot, ended as the slot's.
  ASSERT_TRUE(next.TakeLeftBehind(0));
  EXPECT_FALSE(next.LeftBehind(0));
  EXPECT_TRUE(next.Runs(0));
  EXPECT_EQ(next.ProgramOf(0), first);
  EXPECT_FALSE(next.Start(0, "sleep", {"30"})) << "the program taken runs";
  next.End(0);
  EXPECT_FALSE(next.Runs(0));
  EXPECT_TRUE(test::Eventually([&] { return !before.Runs(0); }, 10s));

  // Ended.
  EXPECT_TRUE(next.EndLeftBehind(1, 100ms));
  EXPECT_TRUE(test::Eventually([&] { return !before.Runs(1); }, 10s));
  EXPECT_FALSE(next.LeftBehind(1));

  // Written down in another boot of the computer, an id names another process.
  ASSERT_TRUE(before.Start(4, "sleep", {"30"}));
  std::string text = test::ReadFile(file());
  const std::size_t boot = text.find("boot ");
  ASSERT_NE(boot, std::string::npos);
  text.insert(boot + 5, "other-");
  test::WriteFile(file(), text);
  SlotPrograms after_a_reboot(file);
  EXPECT_FALSE(after_a_reboot.LeftBehind(4));
}

// A program is written down before it runs: its very first step finds its
// own process id in the file, so a keeper killed at any moment leaves no
// program running that the file does not name.
TEST(SlotProgramsTest, AProgramIsWrittenDownBeforeItRuns) {
  const test::TempFolder folder("slot-programs");
  const std::filesystem::path file = folder.Path() / "Data" / "programs.txt";
  const std::filesystem::path seen = folder.Path() / "seen";
  SlotPrograms programs([&] { return file; });
  ASSERT_TRUE(programs.Start(0, "sh", {"-c", "grep \"^0 $$ \" \"$0\" > \"$1\"; exec sleep 30", file.string(), seen.string()}));
  ASSERT_TRUE(test::Eventually([&] { return std::filesystem::exists(seen) && !test::ReadFile(seen).empty(); }, 10s));
  EXPECT_TRUE(test::ReadFile(seen).starts_with("0 " + std::to_string(programs.ProgramOf(0)->pid) + " "))
      << test::ReadFile(seen);
}

}  // namespace
}  // namespace kvo
