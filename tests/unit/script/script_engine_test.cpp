#include "platform/script/script_engine.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "fake_host.h"
#include "fake_plugin_object.h"
#include "platform/process/descendants.h"
#include "platform/script/host_script_object.h"
#include "platform/script/script_programs.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo::script {
namespace {

using script_test::FakeHost;
using script_test::FakePluginObject;
using namespace std::chrono_literals;

class ScriptEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.AddObject("hs", hs_object_, true);
    engine_.AddObject("cv", cv_, true);
    engine_.AddModule("M");
  }

  // Runs the procedure and returns the error it throws (number, line, text).
  ScriptError RunError(std::string_view procedure, std::vector<Variant> arguments = {}) {
    try {
      engine_.Run("M", procedure, arguments);
    } catch (const ScriptError& error) {
      return error;
    }
    ADD_FAILURE() << procedure << " did not fail";
    return ScriptError(0, "");
  }

  FakeHost hs_;
  HostScriptObject hs_object_{hs_};
  FakePluginObject cv_;
  ScriptEngine engine_;
};

TEST_F(ScriptEngineTest, ResultsBecomeVariants) {
  engine_.AddCode("M", R"(
function Yes() return true end
function No() return false end
function Text(p) return "got " .. p end
function Whole() return 42 end
function Fraction() return 1.5 end
function Nothing() end
function Big() return 2^40 // 1 end
function Many() return "first", "second" end
)",
                  "m.txt");
  const struct {
    const char* procedure;
    Variant expected;
  } cases[] = {
      {"Yes", Variant(true)},
      {"No", Variant(false)},
      {"Text", Variant("got 3")},
      {"Whole", Variant(std::int32_t{42})},
      {"Fraction", Variant(1.5)},
      {"Nothing", Variant()},
      {"Big", Variant(1099511627776.0)},
      {"Many", Variant("first")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine_.Run("M", c.procedure, {Variant("3")}), c.expected) << c.procedure;
  }
}

TEST_F(ScriptEngineTest, MissingProcedureAndUnusableResult) {
  engine_.AddCode("M", "function Table() return {} end\nNotAFunction = 5\n", "m.txt");
  EXPECT_TRUE(engine_.HasProcedure("M", "Table"));
  EXPECT_FALSE(engine_.HasProcedure("M", "PlayPlayer"));
  EXPECT_FALSE(engine_.HasProcedure("M", "NotAFunction"));
  EXPECT_FALSE(engine_.HasProcedure("Other", "Table"));

  EXPECT_EQ(RunError("PlayPlayer").Number(), kErrNoSuchMember);
  EXPECT_EQ(RunError("NotAFunction").Number(), kErrNoSuchMember);
  EXPECT_EQ(RunError("Table").Number(), kErrTypeMismatch);
  EXPECT_THROW(engine_.Run("Other", "Table", {}), ScriptError);
}

TEST_F(ScriptEngineTest, SyntaxErrorCarriesLineWithoutPosition) {
  try {
    engine_.AddCode("M", "function A()\n  return 1\nfunction B() end\n", "kvoMusic/broken.txt");
    FAIL() << "no syntax error";
  } catch (const ScriptError& error) {
    EXPECT_EQ(error.Number(), kErrScriptSyntax);
    EXPECT_EQ(error.Line(), 3);
    EXPECT_EQ(error.Column(), 0);
    EXPECT_EQ(std::string(error.what()).find("kvoMusic/broken.txt"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("'end' expected"), std::string::npos) << error.what();
  }
  // Binary chunks are refused like bad text.
  EXPECT_THROW(engine_.AddCode("M", std::string("\x1bLua", 4), "bin"), ScriptError);
}

TEST_F(ScriptEngineTest, RuntimeErrorsCarryTheirLine) {
  engine_.AddCode("M", R"(function Raise()
  error("boom")
end
function Arith()
  local x
  return x + 1
end
function HostFails()
  return hs.SetDeviceStatus("", 2)
end
function CvLacks()
  return cv.Bogus(1)
end)",
                  "m.txt");
  const ScriptError raise = RunError("Raise");
  EXPECT_EQ(raise.Number(), kErrScriptRuntime);
  EXPECT_EQ(raise.Line(), 2);
  EXPECT_STREQ(raise.what(), "boom");

  const ScriptError arith = RunError("Arith");
  EXPECT_EQ(arith.Line(), 6);
  EXPECT_NE(std::string(arith.what()).find("attempt to perform arithmetic"), std::string::npos);

  // An object call's failure keeps the object's error number.
  const ScriptError host = RunError("HostFails");
  EXPECT_EQ(host.Number(), kErrInvalidCall);
  EXPECT_EQ(host.Line(), 9);
  EXPECT_STREQ(host.what(), "hs.SetDeviceStatus: no such device");

  const ScriptError lacks = RunError("CvLacks");
  EXPECT_EQ(lacks.Number(), kErrNoSuchMember);
  EXPECT_EQ(lacks.Line(), 12);
  EXPECT_STREQ(lacks.what(), "cv.Bogus: Object doesn't support this property or method");

  // A top-level error while loading fails the load with its line.
  try {
    engine_.AddCode("M", "x = 1\nerror('at load')\n", "load.txt");
    FAIL();
  } catch (const ScriptError& error) {
    EXPECT_EQ(error.Number(), kErrScriptRuntime);
    EXPECT_EQ(error.Line(), 2);
  }
}

// A script its owner interrupts (ScriptWorker, at the end of its bound)
// stops between instructions, whatever it runs, and cannot catch the stop.
TEST_F(ScriptEngineTest, AnInterruptedScriptStopsAndCannotCatchIt) {
  engine_.AddCode("M", R"(
function Loop() while true do end end
function Catches()
  while true do pcall(function() while true do end end) end
end
function CatchesWithX()
  while true do xpcall(function() while true do end end, function(e) return e end) end
end
function InCoroutine()
  local co = coroutine.wrap(function() while true do end end)
  co()
end
function Fine(p) return p end
)",
                  "m.txt");
  for (const char* procedure : {"Loop", "Catches", "CatchesWithX", "InCoroutine"}) {
    std::thread owner([&] {
      std::this_thread::sleep_for(100ms);
      engine_.Interrupt();
    });
    const ScriptError error = RunError(procedure);
    owner.join();
    EXPECT_EQ(error.Number(), kErrScriptAbandoned) << procedure << ": " << error.what();
    // Until the owner clears it, every call stops at once; then the engine is usable again.
    EXPECT_EQ(RunError("Loop").Number(), kErrScriptAbandoned);
    engine_.ClearInterrupt();
    EXPECT_EQ(engine_.Run("M", "Fine", {Variant("ok")}), Variant("ok"));
  }
  // Loading code that never ends stops too.
  std::thread owner([&] {
    std::this_thread::sleep_for(100ms);
    engine_.Interrupt();
  });
  try {
    engine_.AddCode("M", "while true do end", "load.txt");
    ADD_FAILURE() << "the load did not stop";
  } catch (const ScriptError& error) {
    EXPECT_EQ(error.Number(), kErrScriptAbandoned);
  }
  owner.join();
}

// A script's programs (os.execute, io.popen) run through the shell in a
// process group of their own, answer as Lua's own, and leave the process's
// signals as they were meanwhile (the C library's system() ignores SIGINT in
// the whole process while its program runs).
TEST_F(ScriptEngineTest, ProgramsRunInAGroupOfTheirOwnAndLeaveOurSignalsAlone) {
  const test::TempFolder folder("engine-programs");
  const std::string written = (folder.Path() / "written.txt").string();
  engine_.AddCode("M", R"(
function Exec(command)
  local ok, how, code = os.execute(command)
  return tostring(ok) .. " " .. how .. " " .. code
end
function HasShell() return os.execute() end
function Read(command)
  local pipe = io.popen(command)
  local text = pipe:read("a")
  local ok, how, code = pipe:close()
  return text .. "|" .. tostring(ok) .. " " .. code
end
function Write(command, text)
  local pipe = io.popen(command, "w")
  pipe:write(text)
  return tostring(pipe:close())
end
)",
                  "m.txt");
  EXPECT_EQ(engine_.Run("M", "Exec", {Variant("true")}), Variant("true exit 0"));
  EXPECT_EQ(engine_.Run("M", "Exec", {Variant("exit 3")}), Variant("nil exit 3"));
  EXPECT_EQ(engine_.Run("M", "HasShell", {}), Variant(true));
  EXPECT_EQ(engine_.Run("M", "Read", {Variant("echo hi; exit 2")}), Variant("hi\n|nil 2"));
  EXPECT_EQ(engine_.Run("M", "Write", {Variant("cat > '" + written + "'"), Variant("piped")}), Variant("true"));
  EXPECT_EQ(test::ReadFile(written), "piped");

  // The shell runs in a group of its own, not ours: its keeper's, which
  // leads it.
  const std::string ids = ToText(engine_.Run("M", "Read", {Variant("echo $PPID $(cut -d' ' -f5 /proc/$$/stat)")}));
  const std::size_t blank = ids.find(' ');
  ASSERT_NE(blank, std::string::npos) << ids;
  EXPECT_EQ(ids.substr(0, blank), ids.substr(blank + 1, ids.find('\n') - blank - 1)) << ids;
  EXPECT_NE(ids.substr(0, blank), std::to_string(::getpgrp()));

  // While a program runs, SIGINT keeps the handling this process gave it.
  const std::filesystem::path started = folder.Path() / "started";
  struct sigaction ours {};
  ours.sa_handler = [](int) {};
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGINT, &ours, &before), 0);
  std::thread script([&] { engine_.Run("M", "Exec", {Variant("touch '" + started.string() + "'; sleep 1")}); });
  EXPECT_TRUE(test::Eventually([&] { return std::filesystem::exists(started); }, 10s));
  struct sigaction meanwhile {};
  ::sigaction(SIGINT, nullptr, &meanwhile);
  script.join();
  ::sigaction(SIGINT, &before, nullptr);
  EXPECT_NE(meanwhile.sa_handler, SIG_IGN) << "SIGINT was ignored while the script's program ran";
}

// The house's end ends the programs its scripts run, with what they started
// in their group, and none starts after.
TEST(ScriptProgramsTest, EndAllEndsTheRunningProgramsAndTheirGroupsAndStartsNoMore) {
  const test::TempFolder folder("script-programs");
  const std::filesystem::path background = folder.Path() / "background";
  ScriptPrograms programs;
  int code = -1;
  std::thread script([&] {
    code = programs.Execute("sleep 30 & echo $! > '" + background.string() + "'; wait");
  });
  std::string pid;
  ASSERT_TRUE(test::Eventually(
      [&] {
        pid = std::filesystem::exists(background) ? test::ReadFile(background) : "";
        return pid.find('\n') != std::string::npos;
      },
      10s));
  const auto start = std::chrono::steady_clock::now();
  programs.EndAll();
  script.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_TRUE(test::Eventually([&] { return ::kill(std::stoi(pid), 0) != 0; }, 5s)) << "its background program runs on";
  EXPECT_THROW(programs.Execute("true"), std::runtime_error);
}

// A program a command line leaves running (its shell ended at once, as
// through os.execute and io.popen) is ended with the house too, whatever
// session or group it moved to, and killed when it does not end when asked.
TEST(ScriptProgramsTest, EndAllEndsWhatAShellLeftRunningWhereverItMoved) {
  const test::TempFolder folder("script-programs");
  // The programs left, under a name of their own to be found by.
  const std::filesystem::path program = folder.Path() / "left-sleep";
  std::filesystem::create_symlink("/bin/sleep", program);
  const struct {
    const char* name;
    const char* command;  // "P" stands for the program
    std::size_t left;     // how many of the program it leaves running
  } cases[] = {
      {"in the background", "P 30 &", 1},
      {"a background group of two", "(P 30; P 30) &", 1},
      {"in a session of its own", "setsid P 30 &", 1},
      {"a daemon's double fork", "(setsid sh -c 'P 30 & exit' &)", 1},
      {"nohup", "nohup P 30 > /dev/null 2>&1 &", 1},
      {"deaf to SIGTERM, in a session of its own", "setsid sh -c \"trap '' TERM; P 30; P 30\" &", 1},
  };
  ScriptPrograms programs;
  std::size_t running = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string command = c.command;
    for (std::size_t at = command.find('P'); at != std::string::npos; at = command.find('P', at + program.native().size())) {
      command.replace(at, 1, program.string());
    }
    EXPECT_EQ(programs.Execute(command), 0);
    running += c.left;
    EXPECT_TRUE(test::Eventually([&] { return test::ProcessesOf(program).size() == running; }, 10s))
        << "not left running";
  }
  std::FILE* pipe = programs.Open("setsid " + program.string() + " 30 > /dev/null & echo $!", 'r');
  ASSERT_NE(pipe, nullptr);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  EXPECT_EQ(programs.Close(pipe), 0);
  EXPECT_TRUE(test::Eventually([&] { return test::ProcessesOf(program).size() == running + 1; }, 10s));
  const auto start = std::chrono::steady_clock::now();
  programs.EndAll();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(test::ProcessesOf(program), std::vector<pid_t>{}) << "outlived the house";
  EXPECT_EQ(process::Descendants(::getpid()), std::vector<process::ProcessIdentity>{}) << "left below us";
}

// What a program leaves running is collected as it ends, not left as a
// zombie, and its keeper ends with the last of them.
TEST(ScriptProgramsTest, WhatAProgramLeftIsCollectedAsItEnds) {
  ScriptPrograms programs;
  EXPECT_EQ(programs.Execute("setsid sleep 0.2 & (sleep 0.3 &) &"), 0);
  EXPECT_FALSE(process::Descendants(::getpid()).empty());
  EXPECT_TRUE(test::Eventually([] { return process::Descendants(::getpid()).empty(); }, 10s))
      << "a program, a zombie or the keeper was left";
}

TEST_F(ScriptEngineTest, ObjectsByNameWithEitherCallSyntaxAndAsGlobals) {
  engine_.AddCode("M", R"(
function Calls(slot)
  local name = cv.GetProperty(slot, "Name")
  cv:SetMethod(1, "SetVolume", 40)
  local answer = GetMethod(2, "GetVolume")
  writelog("kvoMusic", name .. " " .. answer)
  return name
end
)",
                  "m.txt");
  EXPECT_EQ(engine_.Run("M", "Calls", {Variant("0")}), Variant("Player 0"));
  ASSERT_EQ(cv_.calls.size(), 3u);
  EXPECT_EQ(cv_.calls[0].member, "GetProperty");
  EXPECT_EQ(cv_.calls[0].arguments, (std::vector<Variant>{Variant("0"), Variant("Name")}));
  EXPECT_EQ(cv_.calls[1].member, "SetMethod");
  EXPECT_EQ(cv_.calls[1].arguments,
            (std::vector<Variant>{Variant(std::int32_t{1}), Variant("SetVolume"), Variant(std::int32_t{40})}));
  EXPECT_EQ(cv_.calls[2].member, "GetMethod");
  ASSERT_EQ(hs_.log.size(), 1u);
  EXPECT_EQ(hs_.log[0], (std::pair<std::string, std::string>{"kvoMusic", "Player 0 7"}));

  // A table cannot be passed to an object.
  engine_.AddCode("M", "function Bad() return cv.SetMethod({}) end", "bad.txt");
  EXPECT_EQ(RunError("Bad").Number(), kErrTypeMismatch);
}

TEST_F(ScriptEngineTest, ObjectMembersMayRunScriptsAgain) {
  engine_.AddCode("M", R"(
depth = 0
function Inner(p) depth = depth + 1 return "inner " .. p end
function Outer()
  cv.SetMethod(0, "PlayPlayer")
  return depth
end
)",
                  "m.txt");
  cv_.on_set_method = [this] { return engine_.Run("M", "Inner", {Variant("x")}); };
  EXPECT_EQ(engine_.Run("M", "Outer", {}), Variant(std::int32_t{1}));
  // Reset is refused while a script runs.
  cv_.on_set_method = [this] {
    engine_.Reset();
    return Variant();
  };
  EXPECT_EQ(RunError("Outer").Number(), kErrScriptRuntime);
}

TEST_F(ScriptEngineTest, ModulesKeepTheirOwnProceduresAndResetDropsThem) {
  engine_.AddModule("N");
  engine_.AddCode("M", "count = 1\nfunction Who() return 'M' .. count end", "m.txt");
  engine_.AddCode("N", "function Who() return 'N' .. tostring(count) end", "n.txt");
  EXPECT_EQ(engine_.Run("M", "Who", {}), Variant("M1"));
  EXPECT_EQ(engine_.Run("N", "Who", {}), Variant("Nnil"));

  engine_.Reset();
  EXPECT_FALSE(engine_.HasProcedure("M", "Who"));
  engine_.AddModule("M");
  engine_.AddCode("M", "function Who() return type(hs) end", "m.txt");
  EXPECT_EQ(engine_.Run("M", "Who", {}), Variant("nil"));
}

}  // namespace
}  // namespace kvo::script
