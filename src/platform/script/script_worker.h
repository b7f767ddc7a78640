#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/variant.h"
#include "platform/script/script_engine.h"

namespace kvo::script {

// A script engine on a thread of its own, so that a script that waits (a
// program it runs, a sleep, a loop) holds up its caller for a short bound
// at the most, while the caller's thread keeps the one thread that touches
// the program's objects.
//
// Perform runs work with the engine (its members, ScriptEngine) on the
// script's thread while the calling thread (the owner) waits for it; Reset,
// AddObject and AddClass are the engine's members of the same name. While
// it waits, the calls the script makes into the objects added by name and
// into the objects of the classes it creates are sent to the owner and run
// there, one at a time (a script that calls an object whose member runs the
// scripts again is served on the script's thread meanwhile).
//
// Two clocks bound a call. The first is the script's own time: it runs
// from the start of the outermost call while the owner waits for the
// script, and stops while the owner runs a call of the script (that work is
// the program's own, bound by the program's own limits, and one slow call is
// never the script's fault); a call nested in such work runs on the outer
// call's clock. The second is the whole time of the outermost call, the
// owner's work for it included, so that a script that calls the objects
// over and over (each call quick, the script's own time between them
// tiny) holds the owner up no longer than `whole_bound`: it is looked at
// whenever the owner is between two calls of the script. When either passes
// its bound, the owner stops waiting: the call is abandoned (ScriptError
// kErrScriptAbandoned), the script is stopped at its next Lua instruction
// (ScriptEngine::Interrupt), and every call it makes into the objects from
// then on fails in the script; a script blocked in a program it runs goes on
// alone until that program returns. While it does, every Perform fails at
// once (kErrScriptAbandoned) rather than wait. A program asked to stop
// (`stop_asked`, looked at every kStopLook while the owner waits) gives the
// call up at once in the same way.
//
// While the owner waits for the outermost call, it lets the events of its
// own thread run (`let_events_run`, every kEventLook): the rest of the
// program goes on while a script runs. A call of the script asked by such an
// event (another command's hook) is not run: it fails at once
// (kErrScriptAbandoned, "<what> not run: the script still runs <call>"),
// as one asked while a call given up still runs.
//
// Owner thread only (the thread that made the worker). Objects added by name
// must outlive the worker or the next Reset; the objects a class makes are
// destroyed on the script's thread. A worker destroyed while its script
// still runs leaves it to end alone (its module stays loaded meanwhile).
class ScriptWorker {
 public:
  // The bounds of a call by default: its own time, its whole time.
  static constexpr std::chrono::milliseconds kDefaultBound{1000};
  static constexpr std::chrono::milliseconds kDefaultWholeBound{3000};

  // The script's programs are run by `programs` (ScriptEngine); with none, by
  // the engine's own.
  // How often the owner, waiting, looks whether its program was asked to stop.
  static constexpr std::chrono::milliseconds kStopLook{50};
  // How often the owner, waiting, lets the events of its thread run.
  static constexpr std::chrono::milliseconds kEventLook{10};

  // The script's programs are run by `programs` (ScriptEngine); with none, by
  // the engine's own. `stop_asked` and `let_events_run`, when given, are
  // called on the owner's thread.
  explicit ScriptWorker(std::chrono::milliseconds bound = kDefaultBound,
                        std::shared_ptr<ScriptPrograms> programs = nullptr,
                        std::chrono::milliseconds whole_bound = kDefaultWholeBound,
                        std::function<bool()> stop_asked = {}, std::function<void()> let_events_run = {});
  ~ScriptWorker();
  ScriptWorker(const ScriptWorker&) = delete;
  ScriptWorker& operator=(const ScriptWorker&) = delete;

  using Work = std::function<Variant(ScriptEngine&)>;

  // Runs the work with the engine on the script's thread, and waits for it
  // as said above; `what` names it in the failures (the procedure a hook
  // runs). Throws what the work throws, and ScriptError kErrScriptAbandoned.
  // The work may outlive the call (a call given up): it holds copies of
  // what it uses.
  Variant Perform(std::string what, Work work);

  // ---- The engine's members that take the owner's objects, which the
  // scripts then call on the owner's thread; with what they throw.
  void Reset();
  void AddObject(std::string_view name, ScriptHostObject& object, bool global_members);
  void AddClass(std::string_view name, ScriptClassFactory factory);

  // True while the script still runs a call its owner abandoned.
  bool Busy() const;
  // True while the owner, waiting for a call, runs the events of its thread.
  bool LettingEventsRun() const noexcept { return letting_events_run_; }
  // How many calls were abandoned so far: a new count is a new abandoned call.
  std::uint64_t Abandoned() const;
  // True once the last call abandoned has ended with an answer (it was
  // neither stopped nor failed: a program it waited for returned, and it
  // answered without calling the objects).
  bool LastAbandonedAnswered() const;

 private:
  struct Core;
  struct Task;

  // Lets the events of the owner's thread run, the lock let go meanwhile.
  void LetEventsRun(std::unique_lock<std::mutex>& lock, const Task& task);

  std::chrono::milliseconds bound_;
  std::chrono::milliseconds whole_bound_;
  std::function<bool()> stop_asked_;
  std::function<void()> let_events_run_;
  // The owner runs the events of its thread while it waits for a call.
  bool letting_events_run_ = false;
  std::shared_ptr<Core> core_;
  std::thread thread_;
};

}  // namespace kvo::script
