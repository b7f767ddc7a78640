// A user script that waits, loops, lacks a hook or runs a program holds up
// nothing of the house, through the real kvohost: a local Winamp in slot 0
// playing the Party playlist, driven as the house drives it (device
// commands, voice, a browser's Monitor poll).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/file_descriptor.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/http_get.h"
#include "support/process.h"
#include "support/running_house.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kParty =
    "#EXTM3U\n#EXTINF:245,Abba - Dancing Queen\n/music/Abba - Dancing Queen.mp3\n"
    "#EXTINF:200,Abba - SOS\n/music/Abba - SOS.mp3\n";

// A browser's hidden frame asking the Monitor for what changed.
constexpr const char* kMonitorPoll = "/kvoMusic/kvoMusic.asp?Frame=Monitor&ClientAction=0~playing~1~~~~~~";

// How often the host log holds `text`.
std::size_t Occurrences(const std::string& log, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

std::chrono::steady_clock::duration Took(const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::steady_clock::now() - start;
}

class ScriptHouse : public ::testing::Test {
 protected:
  // The house with `script` as its user script, started.
  void Start(const std::string& script) {
    house_.PlaylistDevice(41, "Party");
    house_.Playlist("Party.m3u", kParty);
    house_.Setting("PlayerCountWinamp", "1");
    house_.Setting("Winamp1", "1");
    house_.Setting("Winamp1Exe", house_.WinampProgram().native());
    house_.Setting("DefaultPlayer", "Winamp 1");
    // The voice phrases, in the order of the voice commands.
    house_.Setting("VRButton", "wake up,next,go back,stop,play,pause");
    house_.Setting("ScriptEnable", "1");
    WriteFile(house_.Home() / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt", script);
    house_.StartHost();
  }

  void PlayParty() {
    house_.SetIO("Q41", 0);
    ASSERT_TRUE(house_.WaitForDevice("Q3", "playing")) << house_.DeviceString("Q3");
  }

  HttpReply PollMonitor() { return HttpGet(house_.HostPort(), kMonitorPoll); }

  void TearDown() override {
    if (HasFailure()) std::cout << "---- host log\n"
                                << house_.HostLog();
  }

  RunningHouse house_{"script-house"};
};

// Ctrl-C at kvohost's terminal (SIGINT to its process group) and SIGTERM to
// kvohost end it within 5 s while a hook waits for a program it runs, and the
// program ends with it.
TEST_F(ScriptHouse, CtrlCAndSigtermEndTheHouseAndTheProgramsItsScriptRuns) {
  const struct {
    const char* name;
    int signal;
    bool to_group;
  } cases[] = {{"Ctrl-C", SIGINT, true}, {"SIGTERM", SIGTERM, false}};
  // The script's program, under a name of its own to be found by.
  const fs::path program = house_.Home().parent_path() / "script-sleep";
  fs::create_symlink("/bin/sleep", program);
  Start("function Init(counts) os.execute('" + program.native() + " 30') end\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.signal != cases[0].signal) house_.StartHost();
    ASSERT_TRUE(Eventually([&] { return !ProcessesOf(program).empty(); }, 10s)) << "the hook's program did not start";
    EXPECT_EQ(house_.SignalHost(c.signal, c.to_group, 5s), std::optional<int>(0)) << "kvohost runs on";
    EXPECT_EQ(ProcessesOf(program).size(), 0u) << "the script's program outlived kvohost";
    if (HasFailure()) return;
  }
}

// A value hook on the poll path that loops is given up once, with one line,
// and not asked again: while a browser polls, its polls and the device
// commands are answered at once after its first poll. One that is not
// defined writes its failure once, and the count of its repeats when the
// script is loaded again.
TEST_F(ScriptHouse, ValueHooksThatLoopOrAreMissingHoldUpOnePollAndWriteOneLine) {
  Start(R"(
function GetCurrentSpeaker1(slot) while true do end end
)");
  PlayParty();
  // An open browser: its hidden frame polls the Monitor every 200 ms.
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::duration> polls;  // guarded by mutex
  std::atomic<bool> closed{false};
  std::thread browser([&] {
    while (!closed) {
      HttpReply reply;
      const auto took = Took([&] { reply = PollMonitor(); });
      EXPECT_EQ(reply.status, 200);
      const std::lock_guard lock(mutex);
      polls.push_back(took);
      if (!closed) std::this_thread::sleep_for(200ms);
    }
  });
  const auto polled = [&] {
    const std::lock_guard lock(mutex);
    return polls.size();
  };
  EXPECT_TRUE(Eventually([&] { return polled() >= 1; }, 10s));
  for (int command = 0; command < 5; ++command) {
    EXPECT_LT(Took([&] { house_.SetIO("Q41", 0); }), 500ms) << "the playlist device, command " << command;
    EXPECT_LT(Took([&] { house_.DeviceStrings(); }), 500ms) << "the device list, after command " << command;
  }
  EXPECT_TRUE(Eventually([&] { return polled() >= 6; }, 10s));
  closed = true;
  browser.join();
  for (std::size_t poll = 1; poll < polls.size(); ++poll) EXPECT_LT(polls[poll], 800ms) << "poll " << poll;
  EXPECT_TRUE(house_.WaitForDevice("Q3", "playing", 10s)) << house_.DeviceString("Q3");
  const std::string log = house_.HostLog();
  EXPECT_EQ(Occurrences(log, "Script GetCurrentSpeaker1 did not answer within 1000 ms"), 1u);
  EXPECT_EQ(Occurrences(log, "GetCurrentSpeaker1 is not asked again"), 1u);
  EXPECT_EQ(Occurrences(log, "Script Run Error the procedure GetCurrentSpeaker2 is not defined /"), 1u);

  // Loaded again: the missing hook's repeats are counted in one line.
  ASSERT_TRUE(house_.SetupUpdate());
  EXPECT_EQ(Occurrences(house_.HostLog(), "Script Run Error of GetCurrentSpeaker2 repeated " +
                                              std::to_string(polls.size() - 1) + " more times"),
            1u);
}

// A script that defines no value hook (the speaker states, and the volume of
// the custom player it plays) writes the failure of each once while a
// browser polls and the players are polled, and the count of its repeats
// when it is loaded again.
TEST_F(ScriptHouse, AScriptWithoutValueHooksWritesEachFailureOnce) {
  house_.Setting("PlayerCountCustom", "1");
  house_.Setting("Custom", "1");
  Start("function Init(counts) end\n");
  PlayParty();
  for (int poll = 0; poll < 5; ++poll) EXPECT_EQ(PollMonitor().status, 200);
  const char* const hooks[] = {"GetCurrentSpeaker1", "GetCurrentSpeaker2", "GetCurrentVolume"};
  for (const char* hook : hooks) {
    const std::string failure = std::string("Script Run Error the procedure ") + hook + " is not defined /";
    EXPECT_TRUE(Eventually([&] { return Occurrences(house_.HostLog(), failure) >= 1; }, 10s)) << hook;
    EXPECT_EQ(Occurrences(house_.HostLog(), failure), 1u) << hook;
  }
  ASSERT_TRUE(house_.SetupUpdate());
  const std::string log = house_.HostLog();
  for (const char* hook : hooks) {
    EXPECT_EQ(Occurrences(log, std::string("Script Run Error of ") + hook + " repeated "), 1u) << hook;
  }
}

// The house's own work for a hook is not the hook's time: a hook whose call
// into the host waits 1.2 s (for a settings file another program holds
// locked) is answered, and its action is done.
TEST_F(ScriptHouse, AHookWhoseHostCallTakesLongerThanItsBoundIsAnswered) {
  Start(R"(
function PausePlayer(slot)
  hs.SaveINISetting("Script", "paused", slot, "script.ini")
  return true
end
)");
  PlayParty();
  const fs::path settings = house_.Home() / "Config" / "script.ini";
  WriteFile(settings, "[Script]\n");
  FileDescriptor held(::open(settings.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(::flock(held.Get(), LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  std::thread other_program([&] {
    std::this_thread::sleep_for(1200ms);
    held.Close();
  });
  house_.Voice("pause");
  const auto took = std::chrono::steady_clock::now() - start;
  other_program.join();
  EXPECT_GE(took, 1200ms) << "the host call did not wait for the lock";
  EXPECT_TRUE(house_.WaitForDevice("Q3", "paused", 5s)) << house_.DeviceString("Q3");
  EXPECT_NE(ReadFile(settings).find("paused=0"), std::string::npos) << ReadFile(settings);
  EXPECT_EQ(Occurrences(house_.HostLog(), "did not answer"), 0u);
}

// ---- Whatever a hook's body does.

// A body of the PausePlayer hook; "PROGRAM" stands for a program of the
// test's own (it sleeps). A program the hook leaves running, wherever it
// moved (a session of its own, away from its shell by a double fork, deaf to
// the request to end), is ended with kvohost all the same.
struct HookBody {
  const char* name;
  const char* body;
};
const HookBody kHookBodies[] = {
    {"a pure loop", "while true do end"},
    {"a loop of hs.SaveINISetting", "while true do hs.SaveINISetting('Script', 'paused', slot, 'script.ini') end"},
    {"a loop of hs.writelog", "while true do hs.writelog('Script', 'pausing') end"},
    {"a loop of hs.SetDeviceString", "while true do hs.SetDeviceString('Q2', 'pausing') end"},
    {"a program", "os.execute('PROGRAM 30')"},
    {"a program in the background", "os.execute('PROGRAM 30 &')"},
    {"a program in a session of its own", "os.execute('setsid PROGRAM 30 &')"},
    {"a program of a daemon's double fork", "os.execute([[(setsid sh -c 'PROGRAM 30 & exit' &)]])"},
    {"a program under nohup, by io.popen", "io.popen('nohup PROGRAM 30 > /dev/null 2>&1 &'):close()"},
    {"a program in a session of its own, deaf to SIGTERM",
     "os.execute([[setsid sh -c \"trap '' TERM; PROGRAM 30\" &]])"},
};

// Each body: the command waits for its hook no longer than its bound (the
// script's, and the house's work for it, a few seconds in all), while the
// device list, a device command and a button of the same slot are answered
// within 200 ms, and the slot's command is done after the hook's; Ctrl-C
// at kvohost's terminal and SIGTERM, given while the house waits for the
// hook, end kvohost within 5 s, with no program of the script left.
TEST_F(ScriptHouse, WhateverAHooksBodyTheHouseWaitsNoLongerThanItsBoundAndEndsAtAStop) {
  const fs::path program = house_.Home().parent_path() / "script-sleep";
  fs::create_symlink("/bin/sleep", program);
  // A settings file of a household's size: each save rewrites it.
  std::string settings = "[Script]\n";
  for (int i = 0; i < 3000; ++i) settings += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
  WriteFile(house_.Home() / "Config" / "script.ini", settings);
  bool started = false;
  for (const HookBody& body : kHookBodies) {
    SCOPED_TRACE(body.name);
    std::string text = body.body;
    if (const std::size_t at = text.find("PROGRAM"); at != std::string::npos) text.replace(at, 7, program.native());
    const std::string script =
        "function PausePlayer(slot)\n  hs.writelog('Script', 'the hook began')\n  " + text + "\n  return true\nend\n";
    if (!started) {
      Start(script);
      started = true;
    } else {
      WriteFile(house_.Home() / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt", script);
      house_.StartHost();
    }
    const struct {
      const char* name;
      int signal;
      bool to_group;
    } stops[] = {{"Ctrl-C", SIGINT, true}, {"SIGTERM", SIGTERM, false}};
    for (const auto& stop : stops) {
      SCOPED_TRACE(stop.name);
      if (stop.signal != stops[0].signal) house_.StartHost();
      // The command waits for its hook within its bound; the house answers
      // meanwhile.
      house_.SetIO("Q41", 0);  // plays
      const auto hook_lines = [&] {
        const std::string log = house_.HostLog();
        return std::pair{Occurrences(log, "the hook began"), Occurrences(log, "Script PausePlayer did not answer")};
      };
      const auto before = hook_lines();
      std::chrono::steady_clock::duration held{};
      std::thread paused([&] { held = Took([&] { house_.Voice("pause"); }); });
      EXPECT_TRUE(Eventually([&] { return hook_lines().first > before.first; }, 5s));
      EXPECT_LT(Took([&] { house_.DeviceStrings(); }), 200ms) << "the device list";
      EXPECT_LT(Took([&] { house_.Button("Winamp 1 Play"); }), 200ms) << "a button";
      EXPECT_LT(Took([&] { house_.SetIO("Q3", 1); }), 200ms) << "a device command";
      EXPECT_EQ(hook_lines().second, before.second) << "the hook ended before the house was asked";
      paused.join();
      EXPECT_LT(held, 4s) << "the hook held its command";
      // (Seen at the slot's next poll, once a second: looked at once a body.)
      if (stop.signal == stops[0].signal) {
        EXPECT_TRUE(house_.WaitForDevice("Q3", "paused", 5s))
            << "the slot's commands after the hook's: " << house_.DeviceString("Q3");
      }
      // Asked again, it is waited for (or refused while its program runs)
      // when the stop comes.
      std::thread voice([&] { HttpGet(house_.HostPort(), "/hs/voice?text=pause"); });
      std::this_thread::sleep_for(300ms);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(house_.SignalHost(stop.signal, stop.to_group, 5s), std::optional<int>(0)) << "kvohost runs on";
      const auto ended = std::chrono::steady_clock::now() - start;
      voice.join();
      EXPECT_EQ(ProcessesOf(program), std::vector<pid_t>{}) << "the script's program outlived kvohost";
      std::cout << "[ hooks ] " << body.name << ", " << stop.name << ": held "
                << std::chrono::duration_cast<std::chrono::milliseconds>(held).count() << " ms, ended in "
                << std::chrono::duration_cast<std::chrono::milliseconds>(ended).count() << " ms\n";
      if (HasFailure()) return;
    }
  }
}

// A program the house starts that is not its script's (the maintenance
// program the setup window starts, which runs on unattended) is not ended by
// kvohost's stop, nor is a program it leaves running in a session of its
// own, while a program the script left so is.
TEST_F(ScriptHouse, TheStopEndsTheScriptsProgramsAndNoOther) {
  const fs::path hook_program = house_.Home().parent_path() / "script-sleep";
  fs::create_symlink("/bin/sleep", hook_program);
  const fs::path maintenance_program = house_.Home().parent_path() / "maintenance-sleep";
  fs::create_symlink("/bin/sleep", maintenance_program);
  Start("function PausePlayer(slot)\n  os.execute('setsid " + hook_program.native() + " 30 &')\n  return true\nend\n");
  // In place of the maintenance program kvohost linked for the setup window.
  const fs::path maintenance = house_.Home() / "bin" / "kvoMusic" / "kvoMusicManagement";
  fs::remove(maintenance);
  WriteFile(maintenance, "#!/bin/sh\nsetsid " + maintenance_program.native() + " 30 &\nexec " +
                             maintenance_program.native() + " 30\n");
  fs::permissions(maintenance, fs::perms::owner_all);
  house_.Voice("pause");
  EXPECT_NE(house_.SetupEvent("aFromFiles_Click").find("Started kvoMusicManagement"), std::string::npos);
  ASSERT_TRUE(Eventually([&] { return ProcessesOf(maintenance_program).size() == 2; }, 10s));
  ASSERT_TRUE(Eventually([&] { return ProcessesOf(hook_program).size() == 1; }, 10s));
  EXPECT_EQ(house_.SignalHost(SIGTERM, false, 5s), std::optional<int>(0)) << "kvohost runs on";
  EXPECT_EQ(ProcessesOf(hook_program), std::vector<pid_t>{}) << "the script's program outlived kvohost";
  const std::vector<pid_t> unattended = ProcessesOf(maintenance_program);
  EXPECT_EQ(unattended.size(), 2u) << "kvohost's stop ended a program that was not its script's";
  for (const pid_t pid : unattended) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace kvo::test
