#include "platform/script/script_worker.h"

#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace kvo::script {
namespace {

using Clock = std::chrono::steady_clock;

// How long the owner gives a script it stopped to end, so that the next call
// finds the engine free: a script stopped between Lua instructions ends at
// once; one blocked in a program it runs does not, and is left to end alone.
constexpr std::chrono::milliseconds kStopWait{50};

// Keeps this program's code (the shared library the worker is in) loaded
// for as long as the process lives: a script left to end alone runs it.
void KeepThisCodeLoaded() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&KeepThisCodeLoaded), &info) == 0 || info.dli_fname == nullptr) return;
  ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

// One piece of work handed from one thread to the other, shared by both: the
// side that hands it on may stop waiting for it.
struct ScriptWorker::Task {
  explicit Task(std::function<Variant()> body) : run(std::move(body)) {}
  std::function<Variant()> run;
  Variant result;
  std::exception_ptr error;
  bool done = false;  // guarded by the worker's mutex
};

// What the worker and its thread share. The engine is used on the script's
// thread only (the owner hands it work, and waits, under the mutex).
struct ScriptWorker::Core {
  explicit Core(std::shared_ptr<ScriptPrograms> programs) : engine(std::move(programs)) {}

  ScriptEngine engine;
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by the mutex.
  std::deque<std::shared_ptr<Task>> to_script;  // work for the script's thread
  std::deque<std::shared_ptr<Task>> to_owner;   // calls of the script for the owner
  bool busy = false;                            // an outermost call runs
  bool abandoned = false;                       // its owner stopped waiting for it
  bool stopping = false;
  std::string running;  // what the outermost call runs
  std::string abandoned_because;
  std::uint64_t abandonments = 0;
  bool last_abandoned_answered = false;
  // The bound's clock, the script's own time of the outermost call: while it
  // runs, the bound is spent at `deadline`; while it stops, `left` of it is.
  Clock::time_point deadline;
  Clock::duration left{};
  // The whole time's clock of the outermost call: its bound is spent here.
  Clock::time_point whole_deadline;
  // The objects added by name, as the scripts call them (owner thread only).
  std::vector<std::unique_ptr<ScriptHostObject>> relayed;

  // The script's thread: runs the work it is handed until it is stopped.
  void Serve() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stopping || !to_script.empty(); });
      if (to_script.empty()) return;
      std::shared_ptr<Task> task = std::move(to_script.front());
      to_script.pop_front();
      if (!abandoned) engine.ClearInterrupt();  // given up before it began: it is stopped at once
      RunHere(lock, *task);
      if (abandoned) last_abandoned_answered = !task->error;
      busy = false;
      abandoned = false;
      running.clear();
      changed.notify_all();
    }
  }

  // Runs the task on this thread, the lock let go meanwhile.
  void RunHere(std::unique_lock<std::mutex>& lock, Task& task) {
    lock.unlock();
    try {
      task.result = task.run();
    } catch (...) {
      task.error = std::current_exception();
    }
    lock.lock();
    task.done = true;
    changed.notify_all();
  }

  // On the script's thread: runs the call on the owner's thread, and serves
  // the work the owner hands back meanwhile. Throws what the call throws,
  // and kErrScriptAbandoned once the owner stopped waiting.
  Variant OnOwner(std::function<Variant()> call) {
    auto task = std::make_shared<Task>(std::move(call));
    std::unique_lock lock(mutex);
    if (abandoned) throw Refusal();
    to_owner.push_back(task);
    changed.notify_all();
    while (!task->done) {
      if (!to_script.empty()) {
        std::shared_ptr<Task> nested = std::move(to_script.front());
        to_script.pop_front();
        RunHere(lock, *nested);
        continue;
      }
      changed.wait(lock);
    }
    if (task->error) std::rethrow_exception(task->error);
    return std::move(task->result);
  }

  // Why the owner stopped waiting for the outermost call.
  ScriptError Refusal() const { return ScriptError(kErrScriptAbandoned, abandoned_because); }

  // The clock, on the owner's thread with the mutex held: it runs while the
  // owner waits for the script, and stops while the owner works for it.
  void StartClock(std::chrono::milliseconds bound) {
    left = bound;
    RunClock();
  }
  void RunClock() { deadline = Clock::now() + left; }
  void StopClock() { left = std::max(deadline - Clock::now(), Clock::duration::zero()); }

  // Gives up the outermost call: refuses the calls the script sent meanwhile,
  // stops the script, and gives it a moment to end (`task` is the call the
  // owner waits for; `why` says why, after the call's name).
  void Abandon(std::unique_lock<std::mutex>& lock, const Task& task, const std::string& why) {
    abandoned = true;
    ++abandonments;
    last_abandoned_answered = false;
    abandoned_because = running + " " + why + ": it is abandoned, and what the script does until it ends calls nothing";
    for (const std::shared_ptr<Task>& call : to_owner) {
      call->error = std::make_exception_ptr(Refusal());
      call->done = true;
    }
    to_owner.clear();
    engine.Interrupt();
    changed.notify_all();
    changed.wait_for(lock, kStopWait, [&] { return task.done; });
  }

  // An object of the owner as the script's thread calls it: on the owner's thread.
  class RelayedObject final : public ScriptHostObject {
   public:
    RelayedObject(Core& core, ScriptHostObject& object)
        : core_(core), object_(object), global_members_(object.GlobalMembers()) {}

    Variant Call(std::string_view member, const std::vector<Variant>& arguments) override {
      return core_.OnOwner([&] { return object_.Call(member, arguments); });
    }
    std::vector<std::string> GlobalMembers() const override { return global_members_; }

   private:
    Core& core_;
    ScriptHostObject& object_;
    std::vector<std::string> global_members_;
  };

  // An object a class made on the owner's thread, owned by the script.
  class RelayedOwnObject final : public ScriptHostObject {
   public:
    RelayedOwnObject(Core& core, std::unique_ptr<ScriptHostObject> object) : core_(core), object_(std::move(object)) {}

    Variant Call(std::string_view member, const std::vector<Variant>& arguments) override {
      return core_.OnOwner([&] { return object_->Call(member, arguments); });
    }

   private:
    Core& core_;
    std::unique_ptr<ScriptHostObject> object_;
  };
};

ScriptWorker::ScriptWorker(std::chrono::milliseconds bound, std::shared_ptr<ScriptPrograms> programs,
                           std::chrono::milliseconds whole_bound, std::function<bool()> stop_asked,
                           std::function<void()> let_events_run)
    : bound_(bound),
      whole_bound_(whole_bound),
      stop_asked_(std::move(stop_asked)),
      let_events_run_(std::move(let_events_run)),
      core_(std::make_shared<Core>(std::move(programs))),
      thread_([core = core_] { core->Serve(); }) {}

ScriptWorker::~ScriptWorker() {
  bool busy = false;
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    busy = core_->busy;
    core_->changed.notify_all();
  }
  if (!busy) {
    thread_.join();
    return;
  }
  // Its script runs on alone: the thread ends with it, and the core with
  // the last of the two holders.
  KeepThisCodeLoaded();
  thread_.detach();
}

bool ScriptWorker::Busy() const {
  std::lock_guard lock(core_->mutex);
  return core_->busy && core_->abandoned;
}

std::uint64_t ScriptWorker::Abandoned() const {
  std::lock_guard lock(core_->mutex);
  return core_->abandonments;
}

bool ScriptWorker::LastAbandonedAnswered() const {
  std::lock_guard lock(core_->mutex);
  return !(core_->busy && core_->abandoned) && core_->last_abandoned_answered;
}

Variant ScriptWorker::Perform(std::string what, Work work) {
  Core& core = *core_;
  auto task = std::make_shared<Task>([&engine = core.engine, work = std::move(work)] { return work(engine); });
  std::unique_lock lock(core.mutex);
  if ((core.busy && core.abandoned) || letting_events_run_) {
    throw ScriptError(kErrScriptAbandoned, what + " not run: the script still runs " + core.running);
  }
  // The outermost call starts the clock; one made while the owner runs a
  // call of the script is nested in it: the script's time again, on the
  // same clock, which stops again when the owner's work goes on.
  const bool nested = core.busy;
  if (nested) {
    core.RunClock();
  } else {
    core.busy = true;
    core.running = what;
    core.StartClock(bound_);
    core.whole_deadline = Clock::now() + whole_bound_;
  }
  struct BackToOwner {
    Core& core;
    bool nested;
    ~BackToOwner() {
      if (nested) core.StopClock();
    }
  } back_to_owner{core, nested};

  core.to_script.push_back(task);
  core.changed.notify_all();
  const auto own_time_passed = [&] {
    return "did not answer within " + std::to_string(bound_.count()) + " ms of its own time";
  };
  const auto whole_time_passed = [&] {
    return "did not answer within " + std::to_string(whole_bound_.count()) + " ms, the house's work for it included";
  };
  Clock::time_point events_at = Clock::now() + kEventLook;
  while (!task->done) {
    if (core.abandoned) throw core.Refusal();  // given up in a call nested in this one
    if (Clock::now() >= core.whole_deadline) {
      core.Abandon(lock, *task, whole_time_passed());
      throw core.Refusal();
    }
    if (stop_asked_ && stop_asked_()) {
      core.Abandon(lock, *task, "was not waited for: the program is asked to stop");
      throw core.Refusal();
    }
    if (let_events_run_ && Clock::now() >= events_at) {
      LetEventsRun(lock, *task);
      events_at = Clock::now() + kEventLook;
      continue;
    }
    if (!core.to_owner.empty()) {
      std::shared_ptr<Task> call = std::move(core.to_owner.front());
      core.to_owner.pop_front();
      core.StopClock();
      core.RunHere(lock, *call);
      core.RunClock();
      continue;
    }
    Clock::time_point until = std::min(core.deadline, core.whole_deadline);
    if (stop_asked_) until = std::min(until, Clock::now() + kStopLook);
    if (let_events_run_) until = std::min(until, events_at);
    if (core.changed.wait_until(lock, until) != std::cv_status::timeout) continue;
    if (task->done || !core.to_owner.empty() || Clock::now() < core.deadline) continue;
    core.Abandon(lock, *task, own_time_passed());
    throw core.Refusal();
  }
  if (task->error) std::rethrow_exception(task->error);
  return std::move(task->result);
}

void ScriptWorker::LetEventsRun(std::unique_lock<std::mutex>& lock, const Task& task) {
  lock.unlock();
  letting_events_run_ = true;
  try {
    let_events_run_();
  } catch (...) {
    letting_events_run_ = false;
    lock.lock();
    core_->Abandon(lock, task, "was not waited for: what ran meanwhile failed");
    throw;
  }
  letting_events_run_ = false;
  lock.lock();
}

void ScriptWorker::Reset() {
  Perform("Reset", [](ScriptEngine& engine) {
    engine.Reset();
    return Variant();
  });
  core_->relayed.clear();  // the engine holds none of them now
}

void ScriptWorker::AddObject(std::string_view name, ScriptHostObject& object, bool global_members) {
  core_->relayed.push_back(std::make_unique<Core::RelayedObject>(*core_, object));
  ScriptHostObject& relayed = *core_->relayed.back();
  Perform("AddObject", [name = std::string(name), &relayed, global_members](ScriptEngine& engine) {
    engine.AddObject(name, relayed, global_members);
    return Variant();
  });
}

void ScriptWorker::AddClass(std::string_view name, ScriptClassFactory factory) {
  Core* core = core_.get();  // the engine, which keeps the factory, lives in the core
  ScriptClassFactory relayed = [core, factory = std::move(factory)]() -> std::unique_ptr<ScriptHostObject> {
    std::unique_ptr<ScriptHostObject> made;
    core->OnOwner([&] {
      made = factory();
      return Variant();
    });
    return std::make_unique<Core::RelayedOwnObject>(*core, std::move(made));
  };
  Perform("AddClass", [name = std::string(name), relayed = std::move(relayed)](ScriptEngine& engine) {
    engine.AddClass(name, relayed);
    return Variant();
  });
}

}  // namespace kvo::script
