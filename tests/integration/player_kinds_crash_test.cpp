// kvohost killed (a crash, or the system's kill) while a local slot's
// program starts, before its window shows: once kvohost is back, its
// comeback, or a load given at once, leaves one program for the slot, and
// none is left after kvohost's own stop. (Of the local kinds, Winamp's is
// the program started for its slot and the jukebox the one its slots share;
// a media player plays in kvohost and a custom player in its script.)

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/winmsg/winmsg.h"
#include "player_kinds_house.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/process.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;

// How the slot's program is slow to show its window.
enum class Slow {
  kLongList,  // its playlist is long: it reads it before it shows its window
  kStart,     // the program itself takes 3 s before it shows its window
};

// A house of one Winamp slot, with Party on device 41.
void OneWinampHouse(RunningHouse& house) {
  house.Playlist("Party.m3u", kParty);
  house.PlaylistDevice(41, "Party");
  house.Setting("PlayerCountWinamp", "1");
  house.Setting("Winamp1", "1");
  house.Setting("Winamp1Exe", house.WinampProgram().native());
  house.Setting("DefaultPlayer", "Winamp 1");
}

// A house of one jukebox slot, its library the jukebox's, with Party on device 41.
void OneJukeboxHouse(RunningHouse& house) {
  InstallJukeboxLibrary(house.Home(), false);
  house.PlaylistDevice(41, "Party");
  house.Setting("PlayerCountCDJ", "1");
  house.Setting("CDJ", "1");
  house.Setting("CDJExe", house.JukeboxProgram().native());
  house.Setting("Vazodo_CDJ_DB", "default");
  house.Setting("DefaultPlayer", "CDJ");
}

// The programs running of the path `program`, those still in their slow
// start too (a shell that runs the program's script, its path its first
// argument; not the copy of it the shell forks for its sleep).
std::vector<pid_t> StartedProgramsOf(const std::filesystem::path& program_path) {
  std::vector<pid_t> found;
  std::vector<pid_t> parents;
  const std::string& program = program_path.native();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string line = ReadFile(entry.path() / "cmdline");
    const std::string first = line.substr(0, line.find('\0'));
    const std::size_t second_at = std::min(line.size(), first.size() + 1);
    const std::string second = line.substr(second_at, line.find('\0', second_at) - second_at);
    if (first != program && second != program) continue;
    found.push_back(std::stoi(name));
    // The parent's id: the fourth field of the process's status line, after its name in brackets.
    const std::string status = ReadFile(entry.path() / "stat");
    const std::size_t after_name = status.rfind(')');
    int parent = 0;
    if (after_name != std::string::npos) std::sscanf(status.c_str() + after_name + 1, " %*c %d", &parent);
    parents.push_back(parent);
  }
  std::vector<pid_t> programs;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (std::find(found.begin(), found.end(), parents[i]) == found.end()) programs.push_back(found[i]);
  }
  return programs;
}

struct CrashCase {
  const char* name;
  Program program;  // the slot's own Winamp, or the jukebox of the house's jukebox slots
  Slow slow;
  bool load_at_once;  // a load is given as soon as kvohost is back

  friend void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }
};

class CrashHouse : public ::testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override {
    if (Jukebox()) {
      OneJukeboxHouse(house_);
      house_.SlowJukeboxStart(3s);
    } else {
      OneWinampHouse(house_);
      if (GetParam().slow == Slow::kStart) house_.SlowWinampStart(3s);
    }
    if (GetParam().slow == Slow::kLongList) {
      // Party's tracks over and over: a list its Winamp takes seconds to read.
      const std::string party = std::string(kParty).substr(std::string("#EXTM3U\n").size());
      std::string text = "#EXTM3U\n";
      text.reserve(party.size() * kLongListRounds + text.size());
      for (int i = 0; i < kLongListRounds; ++i) text += party;
      house_.Playlist("Long.m3u", text);
      house_.PlaylistDevice(43, "Long");
    }
    house_.StartHost();
  }

  void TearDown() override {
    if (HasFailure()) std::cout << "---- host log\n"
                                << house_.HostLog();
  }

  bool Jukebox() const { return GetParam().program == Program::kJukebox; }

  void Load() { house_.SetIO(GetParam().slow == Slow::kLongList ? "Q43" : "Q41", 0); }

  // The slot's programs running, those still in their slow start too.
  std::vector<pid_t> Programs() const {
    return StartedProgramsOf(Jukebox() ? house_.JukeboxProgram() : house_.WinampProgram());
  }

  // The windows of the slot's program (one look).
  std::size_t SlotWindows() const {
    const winmsg::Desktop desktop(house_.Windows());
    return (Jukebox() ? desktop.FindWindowsLike("Afx:400000:8:", "CDJ") : desktop.FindWindowsLike("kvoMusic0")).size();
  }

  static constexpr int kLongListRounds = 100000;  // 300,000 entries

  RunningHouse house_{"house"};
};

TEST_P(CrashHouse, OneProgramPerSlotAfterKvohostIsKilledWhileItsProgramStarts) {
  Load();
  ASSERT_TRUE(Eventually([&] { return !Programs().empty(); }, 10s, 10ms));
  const std::vector<pid_t> started = Programs();
  ASSERT_EQ(started.size(), 1u);
  house_.KillHost();
  // Killed before its window showed (or the row tests nothing of a start).
  EXPECT_EQ(SlotWindows(), 0u);
  house_.StartHost();
  if (GetParam().load_at_once) Load();

  // The program of the run before is ended (or taken once its window shows),
  // and the slot plays with one program, or holds nothing with none.
  EXPECT_TRUE(Eventually(
      [&] {
        const std::vector<pid_t> running = Programs();
        const bool before_ended = std::find(running.begin(), running.end(), started.front()) == running.end();
        return (before_ended || running.size() == 1) && (!GetParam().load_at_once || house_.DeviceString("Q3") == "playing");
      },
      40s, 50ms))
      << house_.DeviceString("Q3");
  if (GetParam().load_at_once) {
    EXPECT_TRUE(Eventually([&] { return SlotWindows() > 0; }, 20s, 50ms));
  }
  // A window that was still to come has come by the time the slot's own did.
  EXPECT_LE(Programs().size(), 1u);
  // (One look: the window of a program the comeback started may show at any moment.)
  EXPECT_LE(SlotWindows(), 1u);
  EXPECT_NE(house_.HostLog().find(std::string(Jukebox() ? "CDJ" : "Winamp 1") +
                                  ": its program from the run before (process " + std::to_string(started.front()) + ")"),
            std::string::npos);

  ASSERT_TRUE(house_.StopHost());
  EXPECT_TRUE(Eventually([&] { return Programs().empty(); }, 10s, 50ms));
}

constexpr CrashCase kCrashes[] = {
    {"SlowStartComeback", Program::kWinamp, Slow::kStart, false},
    {"SlowStartLoadAtOnce", Program::kWinamp, Slow::kStart, true},
    {"LongListLoadAtOnce", Program::kWinamp, Slow::kLongList, true},
    {"JukeboxSlowStartComeback", Program::kJukebox, Slow::kStart, false},
    {"JukeboxSlowStartLoadAtOnce", Program::kJukebox, Slow::kStart, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, CrashHouse, ::testing::ValuesIn(kCrashes),
                         [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// kvoMusicServer killed while the program it starts for a remote slot (its
// Winamp, or the jukebox its jukebox slots share) is slow to show its
// window: the server started again ends it (one line) at the slot's set-up,
// before a load starts another, and the slot plays its list again, given
// by the house as the server comes back or by a load given as soon as it is
// back, with one program; the server's own stop leaves none running.
struct ServerCrashCase {
  const char* name;
  Program program;
  bool load_at_once;

  friend void PrintTo(const ServerCrashCase& c, std::ostream* out) { *out << c.name; }
};

class CrashServer : public ::testing::TestWithParam<ServerCrashCase> {};

TEST_P(CrashServer, OneProgramPerRemoteSlotAfterTheServerIsKilledWhileItsProgramStarts) {
  const bool jukebox = GetParam().program == Program::kJukebox;
  RunningHouse house("house");
  if (jukebox) {
    InstallJukeboxLibrary(house.ServerHome(), true);
    house.PlaylistDevice(41, "Party");
    house.Setting("PlayerCountCDJ", "1");
    house.Setting("CDJ", "1");
    house.Setting("CDJExe", RunningHouse::OnRemoteComputer(house.JukeboxProgram()));
    house.Setting("Vazodo_CDJ_DB", "default");
    house.Setting("DefaultPlayer", "CDJ");
    house.SlowJukeboxStart(3s);
  } else {
    OneWinampHouse(house);
    house.Setting("Winamp1Exe", RunningHouse::OnRemoteComputer(house.WinampProgram()));
    house.SlowWinampStart(3s);
  }
  const std::filesystem::path program = jukebox ? house.JukeboxProgram() : house.WinampProgram();
  const auto windows = [&] {
    const winmsg::Desktop desktop(house.ServerHome() / "windows");
    return (jukebox ? desktop.FindWindowsLike("Afx:400000:8:", "CDJ") : desktop.FindWindowsLike("kvoMusic0")).size();
  };
  house.StartServer();
  house.StartHost();
  house.SetIO("Q41", 0);
  ASSERT_TRUE(Eventually([&] { return !StartedProgramsOf(program).empty(); }, 10s, 10ms));
  const std::vector<pid_t> started = StartedProgramsOf(program);
  ASSERT_EQ(started.size(), 1u);
  house.KillServer();
  EXPECT_EQ(windows(), 0u);
  house.StartServer();
  if (GetParam().load_at_once) house.SetIO("Q41", 0);

  EXPECT_TRUE(house.WaitForDevice("Q3", "playing", 40s)) << house.DeviceString("Q3");
  EXPECT_TRUE(Eventually([&] { return windows() == 1; }, 20s, 50ms));
  const std::vector<pid_t> running = StartedProgramsOf(program);
  EXPECT_EQ(running.size(), 1u);
  EXPECT_EQ(std::find(running.begin(), running.end(), started.front()), running.end());
  EXPECT_NE(house.ServerLog().find(std::string(jukebox ? "CDJ" : "Winamp 1") + ": its program from the run before (process " +
                                   std::to_string(started.front()) + ") had not shown its window; it is ended"),
            std::string::npos)
      << house.ServerLog();

  EXPECT_EQ(house.StopServer(), 0);
  EXPECT_TRUE(Eventually([&] { return StartedProgramsOf(program).empty(); }, 10s, 50ms));
  if (HasFailure()) std::cout << "---- server log\n"
                              << house.ServerLog() << "---- host log\n"
                              << house.HostLog();
}

constexpr ServerCrashCase kServerCrashes[] = {
    {"WinampLoadAtOnce", Program::kWinamp, true},
    {"WinampComeback", Program::kWinamp, false},
    {"JukeboxComeback", Program::kJukebox, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, CrashServer, ::testing::ValuesIn(kServerCrashes),
                         [](const ::testing::TestParamInfo<ServerCrashCase>& info) {
                           return std::string(info.param.name);
                         });

// kvohost killed while its Winamp plays, and a second program opens a
// window of the slot's class meanwhile: the next kvohost takes its Winamp
// of the run before, ends the other with a line, and ends the one it took
// at its own stop.
TEST(CrashHouseWindows, TheSlotTakesItsProgramAndEndsASecondWindowOfItsClass) {
  RunningHouse house("house");
  OneWinampHouse(house);
  house.StartHost();
  house.SetIO("Q41", 0);
  ASSERT_TRUE(house.WaitForDevice("Q3", "playing")) << house.DeviceString("Q3");
  const std::vector<pid_t> started = house.WinampsRunning();
  ASSERT_EQ(started.size(), 1u);
  house.KillHost();

  ::setenv("KVO_WINDOWS_DIR", house.Windows().c_str(), 1);
  Process second(house.WinampProgram(), {"/CLASS=kvoMusic0"});
  ::unsetenv("KVO_WINDOWS_DIR");
  const winmsg::Desktop windows(house.Windows());
  ASSERT_TRUE(Eventually([&] { return windows.FindWindowsLike("kvoMusic0").size() == 2; }, 10s, 20ms));

  house.StartHost();
  EXPECT_TRUE(HostLogHolds(house, "Winamp 1: its program from the run before (process " +
                                      std::to_string(started.front()) + ") plays on in window"))
      << house.HostLog();
  EXPECT_TRUE(HostLogHolds(house, "is a second one of its class kvoMusic0")) << house.HostLog();
  EXPECT_TRUE(Eventually([&] { return house.WinampsRunning() == started; }, 10s, 50ms));
  EXPECT_TRUE(house.WaitForDevice("Q3", "playing")) << house.DeviceString("Q3");

  ASSERT_TRUE(house.StopHost());
  EXPECT_TRUE(Eventually([&] { return house.WinampsRunning().empty(); }, 10s, 50ms));
}

// A Winamp hung at its start (its program runs, its window never shows): one
// line says it is not answering, the commands given to it are refused as
// not answering (not as not running), and the load that ends it says so in
// a line, then plays with one program.
TEST(HungStartHouse, AWinampThatNeverShowsItsWindowDoesNotAnswerAndTheNextLoadEndsIt) {
  RunningHouse house("house");
  OneWinampHouse(house);
  house.SlowWinampStart(120s, true);
  house.StartHost();
  house.SetIO("Q41", 0);
  house.SetIO("Q3", 1);
  EXPECT_TRUE(Eventually([&] { return house.HostLog().find("refused: Winamp does not answer") != std::string::npos; },
                         40s, 100ms))
      << house.HostLog();
  house.SetIO("Q3", 1);
  EXPECT_TRUE(Eventually([&] { return Occurrences(house.HostLog(), "refused: Winamp does not answer") == 2; }, 10s,
                         100ms));
  std::string log = house.HostLog();
  EXPECT_EQ(Occurrences(log, "Winamp 1 is not answering"), 1u) << log;
  EXPECT_EQ(log.find("not running"), std::string::npos) << log;

  house.SetIO("Q41", 0);
  EXPECT_TRUE(HostLogHolds(house, "Winamp 1 did not answer: its Winamp program, which never showed its window, was ended"))
      << house.HostLog();
  EXPECT_TRUE(house.WaitForDevice("Q3", "playing")) << house.DeviceString("Q3");
  EXPECT_EQ(house.WinampsRunning().size(), 1u);
  log = house.HostLog();
  EXPECT_EQ(Occurrences(log, "Winamp 1 is not answering"), 1u) << log;
  EXPECT_EQ(Occurrences(log, " did not answer"), 1u) << log;
}

}  // namespace
}  // namespace kvo::test
