/*
 * Runs Lua text through a UserScript bridge and checks both what the program gets back and what is
 * logged. The fixture tests write script files into a folder and load them with InitScript. They
 * then ask hooks by three routes: OfferAction says whether the built-in action goes ahead,
 * AskValue returns text, and Notify returns nothing. The fakes record what a script does to the
 * host and the plug-in. The host's log is the main evidence of a failure, and TakeLog empties it,
 * so a check sees only the lines written since the previous take. Include names, directive
 * scanning and the hook table are tested without a bridge.
 */
#include "runtime/script/user_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "fake_host.h"
#include "fake_plugin_object.h"
#include "runtime/script/hooks.h"
#include "runtime/script/script_files.h"
#include "script_folder.h"
#include "support/eventually.h"
#include "support/files.h"

namespace kvo::runtime {
namespace {

using namespace std::chrono_literals;
using script_test::FakeHost;
using script_test::FakePluginObject;
using script_test::ScriptFolder;
using LogLines = std::vector<std::pair<std::string, std::string>>;

class UserScriptTest : public ::testing::Test {
 protected:
  // Built on first use and then kept, so later loads in a test act on the same bridge and its
  // memory of failed hooks. The 200 ms limit set here is the one quoted in the expected log lines;
  // script sleeps in the tests must stay well above it.
  UserScript& Bridge() {
    if (!bridge_) {
      bridge_ = std::make_unique<UserScript>(
          UserScriptSetup{folder_.Scripts(), &hs_, &cv_, {}, std::chrono::milliseconds(200)});
    }
    return *bridge_;
  }
  // Overwrites the user script and loads it. A second call within a test is therefore a reload,
  // which also lets hooks that were given up be asked again.
  void Load(std::string_view user_script) {
    folder_.Write(kUserScriptFile, user_script);
    Bridge().InitScript();
  }
  // The log lines written since the last call.
  LogLines TakeLog() {
    LogLines lines = std::move(hs_.log);
    // A moved-from vector is valid but its content is unspecified, so it is cleared explicitly
    // before the next lines arrive.
    hs_.log.clear();
    return lines;
  }
  // The module's global as text (ToText of its value).
  std::string Global(std::string_view name) {
    // The probe is added to the user script's own module so that _ENV reaches that script's
    // globals. It is added on every call, so a reload in between does not matter. A global that is
    // not set reads as "nil".
    Bridge().Engine().Perform("__Get", [](script::ScriptEngine& engine) {
      engine.AddCode(std::string(kUserScriptModule), "function __Get(n) return tostring(_ENV[n]) end", "probe");
      return Variant();
    });
    // The closure holds its own copy of the name and so does not depend on the caller's view
    // staying valid.
    return ToText(Bridge().Engine().Perform("__Get", [name = std::string(name)](script::ScriptEngine& engine) {
      return engine.Run(std::string(kUserScriptModule), "__Get", {Variant(name)});
    }));
  }

  // The bridge holds pointers to the two fakes. Members are destroyed in reverse order, so bridge_
  // must stay declared last to be gone before what it points to.
  ScriptFolder folder_;
  FakeHost hs_;
  FakePluginObject cv_;
  std::unique_ptr<UserScript> bridge_;
};

TEST_F(UserScriptTest, HookRuleDecidesTheBuiltInAction) {
  // Each function counts itself before it answers, fails or loops, so calls shows which hooks were
  // entered, whatever came of them.
  Load(R"(calls = 0
function PlayPlayer(s) calls = calls + 1 return true end
function PausePlayer(s) calls = calls + 1 return false end
function StopPlayer(s) calls = calls + 1 return 1 end
function NextTrack(s) calls = calls + 1 return 0 end
function PrevTrack(s) calls = calls + 1 return "True" end
function PlayerMuteToggle(s) calls = calls + 1 return "False" end
function VolumeUp(s) calls = calls + 1 end
function VolumeDown(s) calls = calls + 1
  error("no mixer")
end
function AwakenPlayer(s) calls = calls + 1 while true do end end
function SleepPlayer(s) calls = calls + 1 return {} end
function PlayerMode(s) calls = calls + 1 return "yes" end
)");
  ASSERT_EQ(TakeLog(), LogLines{});
  // True, 1 and "True" let the built-in action run; false, 0 and "False" stop it. No answer, an
  // error, a timeout, a table, "yes" and a missing procedure stop it too.
  const struct {
    Hook hook;
    bool runs;
  } cases[] = {
      {Hook::PlayPlayer, true},
      {Hook::PausePlayer, false},
      {Hook::StopPlayer, true},
      {Hook::NextTrack, false},
      {Hook::PrevTrack, true},
      {Hook::PlayerMuteToggle, false},
      {Hook::VolumeUp, false},
      {Hook::VolumeDown, false},
      {Hook::AwakenPlayer, false},
      {Hook::SleepPlayer, false},
      {Hook::PlayerMode, false},
      {Hook::UnloadPlayer, false},
  };
  // Scripting off: no hook runs and every built-in action does.
  for (const auto& c : cases) EXPECT_TRUE(Bridge().OfferAction(false, c.hook, "0")) << HookName(c.hook);
  EXPECT_EQ(Global("calls"), "0");
  EXPECT_EQ(TakeLog(), LogLines{});

  for (const auto& c : cases) EXPECT_EQ(Bridge().OfferAction(true, c.hook, "0"), c.runs) << HookName(c.hook);
  // Twelve hooks are asked but UnloadPlayer has no function, which leaves 11. SleepPlayer and
  // PlayerMode come after the endless loop in AwakenPlayer, so the count also shows that the loop
  // does not block later hooks.
  EXPECT_EQ(Global("calls"), "11");

  // The failing calls are logged, one line each, with their line.
  const LogLines log = TakeLog();
  // VolumeDown, AwakenPlayer and UnloadPlayer give a line each. Of the table and the "yes", just
  // one leaves a type mismatch. VolumeUp, which returns nothing, is not logged as a failure.
  ASSERT_EQ(log.size(), 4u);
  for (const auto& [source, message] : log) EXPECT_EQ(source, "kvoMusic");
  EXPECT_EQ(log[0].second, "Script Run Error no mixer / 1000 - no mixer@ Line 10 col 0");
  EXPECT_EQ(log[1].second,
            "Script AwakenPlayer did not answer within 200 ms of its own time: it is abandoned, and what the script "
            "does until it ends calls nothing; AwakenPlayer is asked again once this call has ended");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the message open.
  EXPECT_EQ(log[2].second.rfind("Script Run Error Type mismatch", 0), 0u) << log[2].second;
  EXPECT_EQ(log[3].second,
            "Script Run Error the procedure UnloadPlayer is not defined / 438 - the procedure UnloadPlayer is not "
            "defined@ Line 0 col 0");
}

TEST_F(UserScriptTest, ParametersValuesAndNotifications) {
  // The raw string passes \0 on to Lua, which turns it into a NUL byte: the separator between slot
  // and value in a hook's parameter.
  Load(R"(counts = ""
function Init(p) counts = p end
function LoadPlaylist(p) return p == "3\0Jazz Mix.m3u" end
function GetCurrentVolume(slot) if slot == "7" then return 40 end return "" end
function GetCurrentSpeaker1(slot) return counts end
)");
  // Notify gives no result, so Init stores its parameter and GetCurrentSpeaker1 hands it back on
  // the next line.
  Bridge().Notify(true, Hook::Init, "0|0|1|0|0|0");
  EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentSpeaker1, "0"), "0|0|1|0|0|0");
  EXPECT_TRUE(Bridge().OfferAction(true, Hook::LoadPlaylist, SlotParameter(3, "Jazz Mix.m3u")));
  EXPECT_FALSE(Bridge().OfferAction(true, Hook::LoadPlaylist, SlotParameter(4, "Jazz Mix.m3u")));
  EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentVolume, SlotParameter(7)), "40");
  // Slot 7 would answer 40, so the empty text here comes from scripting being off. For slot 1
  // below, the script itself returns the empty text; neither case is logged.
  EXPECT_EQ(Bridge().AskValue(false, Hook::GetCurrentVolume, SlotParameter(7)), "");
  EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentVolume, SlotParameter(1)), "");
  EXPECT_EQ(TakeLog(), LogLines{});
  // A value hook that is missing answers empty, logged.
  EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentSpeaker2, "0"), "");
  EXPECT_EQ(TakeLog().size(), 1u);
}

// What is asked at every poll holds up the house once at the most, and
// writes one line: a value hook given up is not asked again until the script
// is loaded again or that call answers; a value hook's failure is written
// once, and its repeats counted. An action hook's failure, a command's, is
// written each time.
TEST_F(UserScriptTest, WhatIsAskedAtEveryPollIsGivenUpOnceAndFailsInOneLine) {
  // Two ways to overrun the limit: a Lua loop that never ends, and a child program that does end,
  // after 0.5 s. Only the first call of GetCurrentSpeaker2 sleeps.
  Load(R"(asked = 0
function GetCurrentSpeaker1(slot)
  asked = asked + 1
  while true do end
end
waits = 0
function GetCurrentSpeaker2(slot)
  waits = waits + 1
  if waits == 1 then os.execute("sleep 0.5") end
  return "on " .. waits
end
)");
  for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentSpeaker1, "0"), "");
  EXPECT_EQ(Global("asked"), "1");
  LogLines log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].second.rfind("Script GetCurrentSpeaker1 did not answer within 200 ms", 0), 0u) << log[0].second;

  // Given up while its program runs, then answered after all: asked again.
  EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentSpeaker2, "0"), "");
  // Asked while the first call still sleeps, so it never reaches the script. The later "on 2"
  // proves it: the first call made waits 1, this one added nothing, and the next made it 2.
  EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentSpeaker2, "0"), "");
  EXPECT_TRUE(test::Eventually([&] { return !Bridge().Engine().Busy(); }, 10s));
  EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentSpeaker2, "0"), "on 2");
  EXPECT_EQ(TakeLog().size(), 1u);
  EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentSpeaker1, "0"), "") << "the loop stays given up";
  EXPECT_EQ(Global("asked"), "1");

  // A missing value hook: one line, then counted; a missing action hook: a line each time.
  for (int poll = 0; poll < 5; ++poll) EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentVolume, "0"), "");
  for (int press = 0; press < 2; ++press) EXPECT_FALSE(Bridge().OfferAction(true, Hook::PlayPlayer, "0"));
  log = TakeLog();
  // Five polls of the missing value hook give one line, and two presses of the missing action hook
  // give two.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].second,
            "Script Run Error the procedure GetCurrentVolume is not defined / 438 - the procedure GetCurrentVolume is "
            "not defined@ Line 0 col 0");
  EXPECT_EQ(log[1].second.rfind("Script Run Error the procedure PlayPlayer is not defined", 0), 0u);
  EXPECT_EQ(log[2], log[1]);

  // Loaded again, the script is asked again; the count of the repeats is written.
  Load("asked = 0\nfunction GetCurrentSpeaker1(slot) asked = asked + 1 return 'up' end\n");
  // Of the five failed polls one was written at once; the other four were held back and come out
  // at the reload.
  EXPECT_EQ(TakeLog(), (LogLines{{"kvoMusic", "Script Run Error of GetCurrentVolume repeated 4 more times"}}));
  EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentSpeaker1, "0"), "up");
}

// A hook a command asks that was given up is asked again once its call has
// ended; while a call given up still runs, each command dropped says so (a
// line each, counted), and a poll's hook once, its repeats counted when the
// call has ended.
TEST_F(UserScriptTest, ACommandsHookIsAskedAgainOnceItsCallEndedAndEachDroppedCommandSaysSo) {
  Load(R"(paused = 0
function PausePlayer(s)
  paused = paused + 1
  while true do end
end
function StopPlayer(s)
  os.execute("sleep 0.6")
  return true
end
function NextTrack(s) return true end
function GetCurrentVolume(s) return "50" end
)");
  EXPECT_FALSE(Bridge().OfferAction(true, Hook::PausePlayer, "0"));
  // While an abandoned call still runs, other asks are dropped without reaching the script, so the
  // test must wait for the engine to be idle before asking again.
  ASSERT_TRUE(test::Eventually([&] { return !Bridge().Engine().Busy(); }, 5s));
  EXPECT_FALSE(Bridge().OfferAction(true, Hook::PausePlayer, "0"));
  ASSERT_TRUE(test::Eventually([&] { return !Bridge().Engine().Busy(); }, 5s));
  EXPECT_EQ(Global("paused"), "2") << "asked again once its loop was stopped";
  LogLines log = TakeLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].second.ends_with("; PausePlayer is asked again once this call has ended")) << log[0].second;
  EXPECT_EQ(log[1], log[0]);

  // The hook is given up after 200 ms but its sleep lasts 600 ms. The seven asks below must fall
  // within the remaining time, while the script is still busy.
  EXPECT_FALSE(Bridge().OfferAction(true, Hook::StopPlayer, "0"));
  for (int press = 0; press < 3; ++press) EXPECT_FALSE(Bridge().OfferAction(true, Hook::NextTrack, "0"));
  for (int poll = 0; poll < 4; ++poll) EXPECT_EQ(Bridge().AskValue(true, Hook::GetCurrentVolume, "0"), "");
  log = TakeLog();
  // One line for giving up StopPlayer, three for the dropped NextTrack commands and one for the
  // four dropped polls.
  ASSERT_EQ(log.size(), 5u);
  const std::string not_run = "Script NextTrack not run: the script still runs StopPlayer";
  EXPECT_EQ(log[1].second, not_run);
  EXPECT_EQ(log[2].second, not_run + " (not run 2 times)");
  EXPECT_EQ(log[3].second, not_run + " (not run 3 times)");
  EXPECT_EQ(log[4].second, "Script GetCurrentVolume not run: the script still runs StopPlayer");
  ASSERT_TRUE(test::Eventually([&] { return !Bridge().Engine().Busy(); }, 10s));
  // Four polls were dropped and one line written, so three repeats remain to be reported once the
  // script answers again.
  EXPECT_TRUE(Bridge().OfferAction(true, Hook::NextTrack, "0"));
  EXPECT_EQ(TakeLog(), (LogLines{{"kvoMusic",
                                  "Script GetCurrentVolume not run: the script still runs StopPlayer (repeated 3 more "
                                  "times)"}}));
}

TEST_F(UserScriptTest, HooksCallTheHostAndThePlugin) {
  // GetProperty is called with a dot and SetMethod with a colon. The object that Lua's colon
  // passes as an extra first argument must not show up among the recorded arguments.
  Load(R"(
function PlayPlayer(slot)
  local name = cv.GetProperty(slot, "Name")
  cv:SetMethod(slot, "SetVolume", 40)
  hs.speak("Playing on " .. name)
  writelog("kvoMusic", "played " .. slot)
  return false
end
)");
  EXPECT_FALSE(Bridge().OfferAction(true, Hook::PlayPlayer, "2"));
  ASSERT_EQ(cv_.calls.size(), 2u);
  EXPECT_EQ(cv_.calls[1].member, "SetMethod");
  // The slot stays text, as the hook received it, while the Lua number 40 arrives as a 32-bit
  // integer.
  EXPECT_EQ(cv_.calls[1].arguments,
            (std::vector<Variant>{Variant("2"), Variant("SetVolume"), Variant(std::int32_t{40})}));
  EXPECT_EQ(hs_.spoken, std::vector<std::string>{"Playing on Player 2"});
  EXPECT_EQ(TakeLog(), (LogLines{{"kvoMusic", "played 2"}}));
}

TEST_F(UserScriptTest, IncludesLoadFirstFromTheScriptsFolder) {
  // Names resolve under the Scripts folder whatever folder the including file
  // is in; each included file's own includes come first.
  folder_.Write("shared.txt", "order = (order or '') .. 'shared,'\n");
  // A decoy beside helpers.txt: if names resolved relative to the including file, order would
  // start with "WRONG,".
  folder_.Write("kvoMusic/shared.txt", "order = (order or '') .. 'WRONG,'\n");
  folder_.Write("kvoMusic/helpers.txt", "#INCLUDE \"shared.txt\"\norder = (order or '') .. 'helpers,'\n");
  Load(
      "#include \" \\kvoMusic\\helpers.txt \"\n#Include \"missing.txt\"\norder = order .. 'main'\n"
      "function Where() error('here') end\n");
  EXPECT_EQ(Global("order"), "shared,helpers,main");
  // The directive text is removed in place: lines keep their numbers.
  EXPECT_FALSE(Bridge().OfferAction(true, Hook::PlayPlayer, "0"));
  Bridge().gUserScript()->Run("Where", "");
  const LogLines log = TakeLog();
  // One line for the undefined PlayPlayer and one for Where; the include of missing.txt adds none.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].second, "Script Run Error here / 1000 - here@ Line 4 col 0");
}

TEST_F(UserScriptTest, IncludeCyclesAndOutsideNamesAreRefused) {
  folder_.Write("a.txt", "#include \"b.txt\"\nloads = (loads or '') .. 'a'\n");
  folder_.Write("b.txt", "#include \"a.txt\"\nloads = (loads or '') .. 'b'\n");
  folder_.WriteOutside("secret.txt", "loads = 'outside'\n");
  Load(
      "#include \"a.txt\"\n"
      "#include \"kvoMusic/kvoMusicPlayer.txt\"\n"
      "#include \"../secret.txt\"\n"
      "#include \"kvoMusic\\..\\..\\secret.txt\"\n"
      "#include \"C:\\secret.txt\"\n"
      "#include \"\\\\server\\share\\secret.txt\"\n"
      "#include \"" +
      (folder_.Root() / "secret.txt").string() +
      "\"\n"
      "#include \"bad\x01name.txt\"\n"
      "loads = loads .. 'main'\n");
  // a.txt pulls in b.txt, whose include of a.txt is refused, so b runs first, then a, then the
  // main text. Had secret.txt loaded, its assignment would have replaced what came before it.
  EXPECT_EQ(Global("loads"), "bamain");
  const LogLines log = TakeLog();
  // Eight directives give seven lines: the cycle, the self-include, four names outside the folder
  // and the control character. The absolute path adds none.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0].second, "Script-AccumulateReferences Line 0 script file a.txt includes itself");
  EXPECT_EQ(log[1].second,
            "Script-AccumulateReferences Line 0 script file kvoMusic/kvoMusicPlayer.txt includes itself");
  EXPECT_EQ(log[2].second, "Script-AccumulateReferences Line 0 script file name ../secret.txt is outside the Scripts folder");
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_NE(log[i].second.find("is outside the Scripts folder"), std::string::npos) << log[i].second;
  }
  // The absolute POSIX name was taken under the Scripts folder, where it does
  // not exist: nothing loaded, nothing logged.
  EXPECT_EQ(log[6].second, "Script-AccumulateReferences Line 0 script file name holds a control character");
}

TEST(ScriptFilesTest, NamesAndDirectives) {
  const std::filesystem::path scripts = "/h/Scripts";
  EXPECT_EQ(ResolveScriptName(scripts, "kvoMusic\\kvoMusicPlayer.txt"), "/h/Scripts/kvoMusic/kvoMusicPlayer.txt");
  EXPECT_EQ(ResolveScriptName(scripts, "\\lib.txt"), "/h/Scripts/lib.txt");
  EXPECT_EQ(ResolveScriptName(scripts, "/lib.txt"), "/h/Scripts/lib.txt");
  // Two dots inside a name are allowed; it is ".." as a whole path part that is refused below.
  EXPECT_EQ(ResolveScriptName(scripts, "a..b.txt"), "/h/Scripts/a..b.txt");
  // Besides climbing out, this covers a drive letter, a network path, an empty path part, and the
  // control characters tab and DEL.
  for (const char* refused : {"..", "a/../../x", "C:x.txt", "\\\\host\\x", "a//b", "tab\there", "del\x7f"}) {
    EXPECT_THROW(ResolveScriptName(scripts, refused), std::runtime_error) << refused;
  }

  // A directive without two quotes after it ends the scan and stays in the text.
  EXPECT_FALSE(FindInclude("x = 1\n#include \"open", 0));
  EXPECT_FALSE(FindInclude("#includ \"x\"", 0));
  // The directive is found in any letter case, behind a Lua comment mark and across a line break.
  // The # is at index 3 and the closing quote at 23, so end, one past it, is 24; the name loses
  // its outer spaces.
  const auto spread = FindInclude("-- #Include\n\"  lib.txt \" rest", 0);
  ASSERT_TRUE(spread);
  EXPECT_EQ(spread->begin, 3u);
  EXPECT_EQ(spread->end, 24u);
  EXPECT_EQ(spread->name, "lib.txt");
}

TEST_F(UserScriptTest, SyntaxErrorsAreLoggedAndLoadingGoesOn) {
  folder_.Write("kvoMusic/bad.txt", "function Broken()\n  return = 1\nend\n");
  Load("#include \"kvoMusic/bad.txt\"\nfunction PlayPlayer() return true end\n");
  const LogLines log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].second,
            "Error in script syntax unexpected symbol near '=' / kvoMusic/bad.txt unexpected symbol near '='@ Line 2 "
            "col 0");
  EXPECT_TRUE(Bridge().OfferAction(true, Hook::PlayPlayer, "0"));
}

TEST_F(UserScriptTest, MissingFileAndReload) {
  // No user script and no InitScript yet: with scripting on every hook fails.
  EXPECT_FALSE(Bridge().OfferAction(true, Hook::PlayPlayer, "0"));
  EXPECT_EQ(TakeLog().size(), 1u);
  Bridge().InitScript();
  // Loading without a user script file is not an error; only asking a hook afterwards is logged.
  EXPECT_EQ(TakeLog(), LogLines{});
  EXPECT_FALSE(Bridge().OfferAction(true, Hook::PlayPlayer, "0"));
  EXPECT_TRUE(Bridge().OfferAction(false, Hook::PlayPlayer, "0"));
  EXPECT_EQ(TakeLog().size(), 1u);
  EXPECT_EQ(Bridge().gUserScript()->filename(), "kvoMusic/kvoMusicPlayer.txt");

  // Edits take effect at the next InitScript.
  Load("function PlayPlayer() return true end");
  EXPECT_TRUE(Bridge().OfferAction(true, Hook::PlayPlayer, "0"));
  Load("function PlayPlayer() return false end");
  EXPECT_FALSE(Bridge().OfferAction(true, Hook::PlayPlayer, "0"));

  // Release drops the script but the bridge can still be asked: with scripting on, an action is
  // then refused as if its hook had failed.
  Bridge().Release();
  EXPECT_EQ(Bridge().gUserScript(), nullptr);
  EXPECT_FALSE(Bridge().OfferAction(true, Hook::PlayPlayer, "0"));
}

TEST(HooksTest, FortyFourDistinctNames) {
  std::set<std::string_view> names;
  for (const HookInfo& info : Hooks()) {
    names.insert(info.name);
    // The set merges equal names, so its size counts distinct ones. This lookup catches a name
    // shared by two hooks, since it can give back only one of them.
    EXPECT_EQ(FindHook(info.name), info.hook);
  }
  EXPECT_EQ(names.size(), 44u);
  EXPECT_FALSE(FindHook("playplayer"));
  EXPECT_EQ(HookName(Hook::custom1), "custom1");
  // The length is given because a plain literal would end at the NUL: two digits, the NUL and x
  // make 4 bytes.
  EXPECT_EQ(SlotParameter(12, "x"), std::string("12\0x", 4));
}

// The shipped example defines every hook: actions answer True, value hooks empty text.
TEST_F(UserScriptTest, ShippedExampleDefinesEveryHook) {
  const auto example = std::filesystem::path(KVO_SOURCE_DIR) / "data/Scripts" / kUserScriptFile;
  ASSERT_TRUE(std::filesystem::is_regular_file(example)) << example;
  Load(test::ReadFile(example));
  for (const HookInfo& info : Hooks()) {
    const std::string parameter =
        info.parameter == HookParameter::SlotAndValue ? SlotParameter(1, "x.m3u") : SlotParameter(1);
    // A missing value hook also answers empty text, so the procedure's existence has to be checked
    // apart from its answer.
    const Variant defined = Bridge().Engine().Perform("HasProcedure", [&name = info.name](script::ScriptEngine& engine) {
      return Variant(engine.HasProcedure(std::string(kUserScriptModule), name));
    });
    ASSERT_TRUE(ToBoolean(defined)) << info.name;
    switch (info.kind) {
      case HookKind::Action: EXPECT_TRUE(Bridge().OfferAction(true, info.hook, parameter)) << info.name; break;
      case HookKind::Value: EXPECT_EQ(Bridge().AskValue(true, info.hook, parameter), "") << info.name; break;
      case HookKind::Notification: Bridge().Notify(true, info.hook, parameter); break;
    }
  }
  // Notifications return nothing to compare, so a failure in one could show only as a line here.
  EXPECT_EQ(TakeLog(), LogLines{});
}

}  // namespace
}  // namespace kvo::runtime
