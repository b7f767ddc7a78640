// The script engine on a thread of its own: its calls into the program's
// objects run on the owner's thread; a call that does not answer within the
// bound is given up, and holds up nothing after.

#include "platform/script/script_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/vb.h"
#include "platform/script/script_programs.h"
#include "support/eventually.h"

namespace kvo::script {
namespace {

using namespace std::chrono_literals;

// Runs a procedure of the module "M", as the user-script bridge does.
Variant RunProcedure(ScriptWorker& worker, const std::string& procedure, const std::vector<Variant>& arguments = {}) {
  return worker.Perform(procedure, [procedure, arguments](ScriptEngine& engine) {
    return engine.Run("M", procedure, arguments);
  });
}

// An object of the owner: each call notes the thread it ran on; "Again"
// runs the scripts again (a script that calls an object whose member runs
// the scripts).
class OwnerObject final : public ScriptHostObject {
 public:
  Variant Call(std::string_view member, const std::vector<Variant>& arguments) override {
    threads.push_back(std::this_thread::get_id());
    if (member == "Again") return RunProcedure(*worker, "Inner", {arguments.at(0)});
    if (member == "Slow") {
      std::this_thread::sleep_for(slow);
      return Variant("slow");
    }
    return Variant("owner " + ToText(arguments.at(0)));
  }
  std::vector<std::thread::id> threads;
  ScriptWorker* worker = nullptr;
  std::chrono::milliseconds slow{0};  // how long "Slow" takes
};

class ScriptWorkerTest : public ::testing::Test {
 protected:
  ScriptWorkerTest() {
    owner_.worker = worker_.get();
    worker_->AddObject("hs", owner_, true);
    worker_->Perform("m.txt", [](ScriptEngine& engine) {
      engine.AddModule("M");
      engine.AddCode("M", R"(
function Inner(p) return "inner " .. p end
function Outer(p) return hs.Echo(p) .. ", " .. hs.Again(p) end
function Loop() while true do end end
function Sleep(p)
  os.execute("sleep " .. p)
  return hs.Echo("after the sleep")
end
function Slow() return hs.Slow() .. " " .. hs.Slow() end
function SlowThenLoop()
  hs.Slow()
  while true do end
end
function Wait(p)
  os.execute("sleep " .. p)
  return "waited"
end
)",
                     "m.txt");
      return Variant();
    });
  }

  // The error of a run that fails.
  ScriptError RunError(std::string_view procedure, std::vector<Variant> arguments = {}) {
    try {
      RunProcedure(*worker_, std::string(procedure), arguments);
    } catch (const ScriptError& error) {
      return error;
    }
    ADD_FAILURE() << procedure << " did not fail";
    return ScriptError(0, "");
  }

  static std::chrono::steady_clock::duration Took(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::steady_clock::now() - start;
  }

  OwnerObject owner_;
  std::shared_ptr<ScriptPrograms> programs_ = std::make_shared<ScriptPrograms>();
  std::unique_ptr<ScriptWorker> worker_ = std::make_unique<ScriptWorker>(300ms, programs_);
};

TEST_F(ScriptWorkerTest, TheScriptsCallsRunOnTheOwnersThreadAndMayRunTheScriptsAgain) {
  EXPECT_EQ(ToText(RunProcedure(*worker_, "Outer", {Variant("x")})), "owner x, inner x");
  ASSERT_EQ(owner_.threads.size(), 2u);
  for (const std::thread::id thread : owner_.threads) EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_TRUE(ToBoolean(worker_->Perform("HasProcedure", [](ScriptEngine& engine) {
    return Variant(engine.HasProcedure("M", "Loop"));
  })));
  EXPECT_EQ(RunError("Missing").Number(), kErrNoSuchMember);
  EXPECT_EQ(worker_->Abandoned(), 0u);
}

TEST_F(ScriptWorkerTest, ALoopIsGivenUpAtTheBoundAndEnded) {
  ScriptError error(0, "");
  EXPECT_LT(Took([&] { error = RunError("Loop"); }), 2s);
  EXPECT_EQ(error.Number(), kErrScriptAbandoned);
  EXPECT_EQ(std::string(error.what()),
            "Loop did not answer within 300 ms of its own time: it is abandoned, and what the script does until it "
            "ends calls nothing");
  EXPECT_EQ(worker_->Abandoned(), 1u);
  // The loop is stopped: the next call runs (once the thread let it go).
  test::Eventually([&] { return !worker_->Busy(); }, 5s);
  EXPECT_EQ(ToText(RunProcedure(*worker_, "Inner", {Variant("y")})), "inner y");
}

TEST_F(ScriptWorkerTest, WhileAProgramTheScriptRunsWaitsEveryCallIsRefusedAtOnceAndItsCallsReachNothing) {
  EXPECT_EQ(RunError("Sleep", {Variant("2")}).Number(), kErrScriptAbandoned);
  EXPECT_TRUE(worker_->Busy());
  ScriptError refused(0, "");
  EXPECT_LT(Took([&] { refused = RunError("Inner", {Variant("z")}); }), 100ms);
  EXPECT_EQ(refused.Number(), kErrScriptAbandoned);
  EXPECT_EQ(std::string(refused.what()), "Inner not run: the script still runs Sleep");
  test::Eventually([&] { return !worker_->Busy(); }, 10s);
  EXPECT_FALSE(worker_->Busy());
  EXPECT_TRUE(owner_.threads.empty()) << "the script's call after its sleep reached the object";
  EXPECT_EQ(ToText(RunProcedure(*worker_, "Inner", {Variant("z")})), "inner z");
}

TEST_F(ScriptWorkerTest, AWorkerGoneWhileItsScriptWaitsDoesNotWaitForIt) {
  EXPECT_EQ(RunError("Sleep", {Variant("2")}).Number(), kErrScriptAbandoned);
  EXPECT_LT(Took([&] { worker_.reset(); }), 500ms);
  // The house ends the program the script still waits for (the next test
  // starts after what its thread did to start it).
  programs_->EndAll();
}

// One clock bounds a call: the script's own time. What the owner does for
// the script (its objects' calls) is not counted, so a call whose object
// calls take longer than the bound answers; the script's own time around
// them still is.
TEST_F(ScriptWorkerTest, TheOwnersWorkForTheScriptIsNotCounted) {
  owner_.slow = 400ms;  // each longer than the bound of 300 ms
  EXPECT_EQ(ToText(RunProcedure(*worker_, "Slow")), "slow slow");
  EXPECT_EQ(worker_->Abandoned(), 0u);
  ScriptError error(0, "");
  EXPECT_GE(Took([&] { error = RunError("SlowThenLoop"); }), 700ms);
  EXPECT_EQ(error.Number(), kErrScriptAbandoned);
}

// A script that calls the owner over and over, its own time between the
// calls tiny, is given up at the bound of the call's whole time: the owner
// is held up no longer, whatever the script does.
TEST_F(ScriptWorkerTest, ACallIsGivenUpAtItsWholeBoundWhateverItsOwnTime) {
  worker_ = std::make_unique<ScriptWorker>(300ms, nullptr, 800ms);
  owner_.worker = worker_.get();
  worker_->AddObject("hs", owner_, true);
  worker_->Perform("m.txt", [](ScriptEngine& engine) {
    engine.AddModule("M");
    engine.AddCode("M", "function SlowForEver() while true do hs.Slow() end end", "m.txt");
    return Variant();
  });
  owner_.slow = 20ms;
  ScriptError error(0, "");
  const auto took = Took([&] { error = RunError("SlowForEver"); });
  EXPECT_GE(took, 800ms);
  EXPECT_LT(took, 1500ms);
  EXPECT_EQ(std::string(error.what()),
            "SlowForEver did not answer within 800 ms, the house's work for it included: it is abandoned, and what "
            "the script does until it ends calls nothing");
  EXPECT_TRUE(test::Eventually([&] { return !worker_->Busy(); }, 5s)) << "the loop is stopped";
}

// A program asked to stop (Ctrl-C) waits no longer for its script: the call
// is given up at once, whatever bound is left.
TEST_F(ScriptWorkerTest, AStopAskedGivesTheCallUpAtOnce) {
  std::atomic<bool> stop{false};
  worker_ = std::make_unique<ScriptWorker>(10s, nullptr, 10s, [&stop] { return stop.load(); });
  owner_.worker = worker_.get();
  worker_->AddObject("hs", owner_, true);
  worker_->Perform("m.txt", [](ScriptEngine& engine) {
    engine.AddModule("M");
    engine.AddCode("M", "function Chatty() while true do hs.Echo('x') end end\nfunction Loop() while true do end end",
                   "m.txt");
    return Variant();
  });
  for (const char* procedure : {"Chatty", "Loop"}) {
    stop = false;
    std::thread signal([&] {
      std::this_thread::sleep_for(200ms);
      stop = true;
    });
    ScriptError error(0, "");
    EXPECT_LT(Took([&] { error = RunError(procedure); }), 1s) << procedure;
    signal.join();
    EXPECT_EQ(std::string(error.what()), std::string(procedure) +
                                             " was not waited for: the program is asked to stop: it is abandoned, and "
                                             "what the script does until it ends calls nothing");
    EXPECT_TRUE(test::Eventually([&] { return !worker_->Busy(); }, 5s));
  }
}

// While the owner waits for a call, whatever its script does (a loop, a
// program, a loop of calls of the owner's objects), the events of its
// thread run, often; a call of the script they ask is refused at once.
TEST_F(ScriptWorkerTest, WhileTheOwnerWaitsItsEventsRunAndACallTheyAskIsRefused) {
  std::vector<std::chrono::steady_clock::time_point> events;
  std::vector<std::string> refusals;
  worker_ = std::make_unique<ScriptWorker>(500ms, nullptr, 3s, std::function<bool()>{}, [&] {
    events.push_back(std::chrono::steady_clock::now());
    try {
      RunProcedure(*worker_, "Inner", {Variant("e")});
    } catch (const ScriptError& error) {
      if (refusals.empty()) refusals.emplace_back(error.what());
    }
  });
  owner_.worker = worker_.get();
  worker_->AddObject("hs", owner_, true);
  worker_->Perform("m.txt", [](ScriptEngine& engine) {
    engine.AddModule("M");
    engine.AddCode("M",
                   "function Inner(p) return p end\nfunction Loop() while true do end end\n"
                   "function Chatty() while true do hs.Echo('x') end end\n"
                   "function Sleep() os.execute('sleep 0.8') end",
                   "m.txt");
    return Variant();
  });
  for (const char* procedure : {"Loop", "Chatty", "Sleep"}) {
    SCOPED_TRACE(procedure);
    events.clear();
    refusals.clear();
    EXPECT_EQ(RunError(procedure).Number(), kErrScriptAbandoned);
    ASSERT_GE(events.size(), 10u);
    for (std::size_t event = 1; event < events.size(); ++event) EXPECT_LT(events[event] - events[event - 1], 100ms);
    EXPECT_EQ(refusals, std::vector<std::string>{"Inner not run: the script still runs " + std::string(procedure)});
    EXPECT_TRUE(test::Eventually([&] { return !worker_->Busy(); }, 5s));
  }
}

// A call given up while the script waits for a program says, once it has
// ended, whether it answered after all; a call stopped did not.
TEST_F(ScriptWorkerTest, ACallGivenUpSaysWhetherItAnsweredAfterAll) {
  EXPECT_EQ(RunError("Wait", {Variant("0.6")}).Number(), kErrScriptAbandoned);
  EXPECT_FALSE(worker_->LastAbandonedAnswered()) << "it still waits";
  EXPECT_TRUE(test::Eventually([&] { return !worker_->Busy(); }, 10s));
  EXPECT_TRUE(worker_->LastAbandonedAnswered());
  EXPECT_EQ(RunError("Loop").Number(), kErrScriptAbandoned);
  EXPECT_FALSE(worker_->Busy()) << "a loop is stopped at once";
  EXPECT_FALSE(worker_->LastAbandonedAnswered());
}

}  // namespace
}  // namespace kvo::script
