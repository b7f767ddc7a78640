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

}  // namespace
}  // namespace kvo
