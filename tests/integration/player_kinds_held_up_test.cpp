// Nothing outside holds up the house: a Winamp that hangs holds up nothing
// and keeps its slot's state, and a user script whose hook waits holds up
// the house once, briefly.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "player_kinds_house.h"
#include "support/eventually.h"
#include "support/files.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// ---- A player program that hangs.

// The running stand-in of the Winamp of a slot (its window class names the slot).
pid_t WinampOfSlot(const RunningHouse& house, int slot) {
  const std::string class_name = "kvoMusic" + std::to_string(slot);
  for (const pid_t winamp : house.WinampsRunning()) {
    std::string command_line = ReadFile(fs::path("/proc") / std::to_string(winamp) / "cmdline");
    std::replace(command_line.begin(), command_line.end(), '\0', ' ');
    if ((command_line + " ").find("=" + class_name + " ") != std::string::npos) return winamp;
  }
  return 0;
}

// Stops a program (SIGSTOP) for as long as it lives, and lets it go on.
class StoppedProgram {
 public:
  explicit StoppedProgram(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
  ~StoppedProgram() { GoOn(); }
  StoppedProgram(const StoppedProgram&) = delete;
  StoppedProgram& operator=(const StoppedProgram&) = delete;
  void GoOn() {
    if (pid_ != 0) ::kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

// Two Winamps, in slots 0 and 1, on the same computer.
class HungPlayerHousePlayers : public HousePlayers {
 protected:
  void MoreSettings() override {
    house_.Setting("PlayerCountWinamp", "2");
    house_.Setting("Winamp2", "1");
    const std::string program = house_.WinampProgram().native();
    house_.Setting("Winamp2Exe", GetParam().remote ? RunningHouse::OnRemoteComputer(program) : program);
  }
};

// A Winamp that hangs holds up nothing else: once its window is found not
// answering (one log line), the device list, the other slot's commands and
// its own are served at once, and its slot shows what it showed; when it
// goes on, its slot follows it again.
TEST_P(HungPlayerHousePlayers, AHungWinampHoldsUpNothingAndKeepsItsState) {
  Load();
  ASSERT_TRUE(house_.WaitForDevice("Q3", "playing")) << house_.DeviceString("Q3");
  ASSERT_TRUE(house_.WaitForDevice("Q4", "Abba - Dancing Queen")) << house_.DeviceString("Q4");
  house_.SetIO("Q42", 1);  // Jazz, on slot 1
  ASSERT_TRUE(house_.WaitForDevice("Q5", "playing")) << house_.DeviceString("Q5");
  ASSERT_TRUE(house_.WaitForDevice("Q6", "Miles - So What")) << house_.DeviceString("Q6");
  const pid_t winamp = WinampOfSlot(house_, 0);
  ASSERT_NE(winamp, 0);

  StoppedProgram hung(winamp);
  const auto logged = [&] {
    return house_.HostLog().find(" is not answering") != std::string::npos ||
           house_.ServerLog().find(" is not answering") != std::string::npos;
  };
  ASSERT_TRUE(Eventually(logged, 20s, 100ms));

  const auto quick = [](const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
  };
  EXPECT_LT(quick([&] { house_.DeviceStrings(); }), 1s) << "the device list";
  EXPECT_LT(quick([&] { house_.SetIO("Q3", 1); }), 1s) << "the hung Winamp's pause";
  EXPECT_LT(quick([&] { house_.SetIO("Q5", 1); }), 1s) << "the other Winamp's pause";
  EXPECT_TRUE(house_.WaitForDevice("Q5", "paused", 3s)) << house_.DeviceString("Q5");
  ExpectStaysShown("playing", "Abba - Dancing Queen", "while its Winamp hangs");
  const auto lines = [](const std::string& log) {
    std::size_t count = 0;
    for (std::size_t at = log.find(" is not answering"); at != std::string::npos; at = log.find(" is not answering", at + 1)) ++count;
    return count;
  };
  // One line, in the log of the program that drives it (a server's lines reach the host's log too).
  EXPECT_EQ(lines(house_.HostLog()), 1u);
  EXPECT_LE(lines(house_.ServerLog()), 1u);

  // It goes on: the pause it was given shows.
  hung.GoOn();
  EXPECT_TRUE(house_.WaitForDevice("Q3", "paused", 10s)) << house_.DeviceString("Q3");
  EXPECT_EQ(house_.DeviceString("Q4"), "Abba - Dancing Queen");
}

// A playlist given to a Winamp that hangs: the load holds up nothing, its
// hung program is ended with one log line, and a new Winamp plays it.
TEST_P(HungPlayerHousePlayers, ALoadGivenToAHungWinampEndsItWithOneLine) {
  Load();
  ASSERT_TRUE(house_.WaitForDevice("Q4", "Abba - Dancing Queen")) << house_.DeviceString("Q4");
  house_.SetIO("Q42", 1);  // Jazz, on slot 1
  ASSERT_TRUE(house_.WaitForDevice("Q6", "Miles - So What")) << house_.DeviceString("Q6");
  const pid_t winamp = WinampOfSlot(house_, 0);
  ASSERT_NE(winamp, 0);
  StoppedProgram hung(winamp);
  const auto not_answering = [&] { return Occurrences(house_.HostLog(), " is not answering") > 0; };
  ASSERT_TRUE(Eventually(not_answering, 20s, 100ms));

  const auto start = std::chrono::steady_clock::now();
  house_.SetIO("Q42", 0);  // Jazz, on slot 0
  house_.SetIO("Q5", 1);   // the other Winamp's pause, on the same computer
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the load and the other Winamp's pause";
  EXPECT_TRUE(house_.WaitForDevice("Q5", "paused", 5s)) << house_.DeviceString("Q5");
  EXPECT_TRUE(house_.WaitForDevice("Q4", "Miles - So What")) << house_.DeviceString("Q4");
  EXPECT_TRUE(house_.WaitForDevice("Q3", "playing")) << house_.DeviceString("Q3");
  EXPECT_EQ(Occurrences(house_.HostLog(), "did not answer: its Winamp program was ended"), 1u);
  EXPECT_NE(::kill(winamp, 0), 0) << "the hung Winamp still runs";
  hung.GoOn();
}

// Commands given to a Winamp that has stopped taking its messages, before
// it is found hung, wait in its queue; a load that then ends its hung
// program says which of them were not carried out (or, held behind a wait
// for it, each was refused aloud): none vanishes without a word.
class HungLocalWinampHousePlayers : public HungPlayerHousePlayers {};

TEST_P(HungLocalWinampHousePlayers, CommandsAHungProgramTookWithItAreNamed) {
  Load();
  ASSERT_TRUE(house_.WaitForDevice("Q4", "Abba - Dancing Queen")) << house_.DeviceString("Q4");
  const pid_t winamp = WinampOfSlot(house_, 0);
  ASSERT_NE(winamp, 0);
  StoppedProgram hung(winamp);
  house_.SetIO("Q3", 1);  // pause
  house_.Voice("next");
  house_.SetIO("Q42", 0);  // Jazz, on slot 0
  EXPECT_TRUE(house_.WaitForDevice("Q4", "Miles - So What", 40s)) << house_.DeviceString("Q4");
  const std::string log = house_.HostLog();
  const std::size_t ended = log.find("did not answer: its Winamp program was ended");
  ASSERT_NE(ended, std::string::npos) << log;
  const std::string line = log.substr(ended, log.find('\n', ended) - ended);
  for (const char* member : {"PausePlayer", "NextTrack"}) {
    EXPECT_TRUE(line.find(member) != std::string::npos ||
                log.find(std::string(GetParam().player_name) + ": " + member + " refused") != std::string::npos)
        << member << " vanished: " << line;
  }
  hung.GoOn();
}

// The server's Winamp is the same player: one row is enough.
INSTANTIATE_TEST_SUITE_P(Kinds, HungLocalWinampHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.program == Program::kWinamp && !c.remote;
                         })),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(Kinds, HungPlayerHousePlayers,
                         ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) { return c.program == Program::kWinamp; })),
                         CaseName);

// ---- A user script whose hook waits.

// The user script of a house that lets every action run, but its
// PausePlayer hook loops and its StopPlayer hook runs a program that takes
// its time.
constexpr const char* kWaitingScript = R"(
function PlayPlayer(slot) return true end
function NextTrack(slot) return true end
function PausePlayer(slot)
  while true do end
  return true
end
function StopPlayer(slot)
  os.execute("sleep 10 < /dev/null > /dev/null 2>&1")
  hs.SetDeviceString("Q2", "the script ran on")
  return true
end
function LoadPlaylist(p)
  hs.writelog("Script", "the load's hook began")
  os.execute("sleep 0.5")
  return true
end
function PlayPlaylist(slot) return true end
)";

class ScriptHousePlayers : public HousePlayers {
 protected:
  void MoreSettings() override {
    WriteFile(house_.Home() / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt", kWaitingScript);
    house_.Setting("ScriptEnable", "1");
    // Voice finds the playlists in the library.
    if (!std::filesystem::exists(PluginDatabase(house_.Home()))) {
      OfferPlaylists(PluginDatabase(house_.Home()), house_.Playlists());
    }
  }

  // How long a step takes.
  static std::chrono::steady_clock::duration Took(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
  }
};

// A hook that does not answer holds the house up once, briefly: its action
// is given up with one log line, and the house answers on. A loop is ended;
// while a program the script runs waits, the device list, device commands
// and buttons are served, and every hook is refused at once (a line each).
TEST_P(ScriptHousePlayers, AHookThatWaitsHoldsUpNothing) {
  const std::string given_up = "Script PausePlayer did not answer within 1000 ms";
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");

  EXPECT_LT(Took([&] { house_.Voice("pause"); }), 3s) << "a hook that loops";
  EXPECT_EQ(Occurrences(house_.HostLog(), given_up), 1u);
  EXPECT_EQ(house_.DeviceString("Q3"), "playing") << "the hook given up let its action run";
  house_.Voice("next");  // the script answers again
  ExpectShown("playing", "Abba - SOS", "next after the loop was ended");

  EXPECT_LT(Took([&] { house_.Voice("stop"); }), 3s) << "a hook that runs a program";
  EXPECT_EQ(Occurrences(house_.HostLog(), "Script StopPlayer did not answer within 1000 ms"), 1u);
  EXPECT_LT(Took([&] { house_.DeviceStrings(); }), 1s) << "the device list";
  EXPECT_LT(Took([&] { house_.SetIO("Q3", 1); }), 1s) << "a device command";
  EXPECT_TRUE(house_.WaitForDevice("Q3", "paused", 5s)) << house_.DeviceString("Q3");
  EXPECT_LT(Took([&] { house_.Button("Winamp 1 Play"); }), 1s) << "a button";
  EXPECT_TRUE(house_.WaitForDevice("Q3", "playing", 5s)) << house_.DeviceString("Q3");
  EXPECT_LT(Took([&] {
              house_.Voice("next");
              house_.Voice("next");
            }),
            1s)
      << "voice";
  // Each command dropped says so.
  EXPECT_EQ(Occurrences(house_.HostLog(), "Script NextTrack not run: the script still runs StopPlayer"), 2u);
  EXPECT_EQ(Occurrences(house_.HostLog(), "StopPlayer (not run 2 times)"), 1u);
  EXPECT_EQ(house_.DeviceString("Q4"), "Abba - SOS") << "a hook refused let its action run";
  // Once its program returns, the script's hooks run again; what it did
  // after the program (showing a text) was refused.
  const auto moved_on = [](const std::string& shown) { return shown != "Abba - SOS"; };
  Eventually(
      [&] {
        EXPECT_NE(house_.DeviceString("Q2"), "the script ran on");
        house_.Voice("next");
        return house_.WaitForDevice("Q4", moved_on, 1500ms);
      },
      30s);
  ExpectShown("playing", "Queen - Bicycle Race", "next once the script's program returned");
  EXPECT_NE(house_.DeviceString("Q2"), "the script ran on");
}

// A load's hook, the load and its play pass the slot's door in the load's
// turn: a command given to the slot while the load's hook runs is done after
// them, not overtaken by the load's play.
TEST_P(ScriptHousePlayers, ACommandGivenWhileALoadsHookRunsComesAfterTheLoad) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  const auto began = [&] { return Occurrences(house_.HostLog(), "the load's hook began"); };
  std::thread voice([&] { house_.Voice("put on Jazz"); });
  EXPECT_TRUE(Eventually([&] { return began() > 0; }, 5s));
  house_.SetIO("Q3", 1);  // pause, while the load's hook runs
  voice.join();
  ExpectShown("paused", "Miles - So What", "paused while the load's hook ran");
}

// One house with a local Winamp is enough: the script's hooks are the same for every kind.
INSTANTIATE_TEST_SUITE_P(Kinds, ScriptHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.program == Program::kWinamp && !c.remote;
                         })),
                         CaseName);

}  // namespace
}  // namespace kvo::test
