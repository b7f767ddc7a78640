#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/variant.h"
#include "platform/script/script_worker.h"
#include "runtime/script/hooks.h"
#include "runtime/script/script.h"

namespace kvo::host {
class HostApplication;
}

namespace kvo::script {
class HostScriptObject;
class ScriptHostObject;
class ScriptPrograms;
}  // namespace kvo::script

namespace kvo::runtime {

// The user script's file under the Scripts folder, and its module.
inline constexpr std::string_view kUserScriptFile = "kvoMusic/kvoMusicPlayer.txt";
inline constexpr std::string_view kUserScriptModule = "CustomPlayer";

// What the bridge is given by the plug-in.
struct UserScriptSetup {
  // The host's Scripts folder (the host folder followed by "/Scripts").
  std::filesystem::path scripts_folder;
  // The host application, given to the scripts as "hs"; none when null.
  host::HostApplication* hs = nullptr;
  // The plug-in's own object, given to the scripts as "cv"; none when null.
  script::ScriptHostObject* cv = nullptr;
  // Where log lines go; when empty, hs->writelog (nowhere without hs).
  ScriptLog log;
  // The bounds of one call into the script: the script's own time, and the
  // call's whole time (the host's work for the script included), after
  // either of which the plug-in gives the call up (the script runs on its
  // own thread, ScriptWorker).
  std::chrono::milliseconds bound = script::ScriptWorker::kDefaultBound;
  // Classes the scripts may create by name (StopWatch()).
  std::vector<std::pair<std::string, script::ScriptClassFactory>> classes = {};
  // The call's whole time, as said with `bound`.
  std::chrono::milliseconds whole_bound = script::ScriptWorker::kDefaultWholeBound;
  // Whether the program was asked to stop (the host's StopAsked): a call
  // waited for then is given up at once. Host thread; none: never.
  std::function<bool()> stop_asked = {};
  // Lets the host thread's events run while it waits for a hook (the
  // house's loop Poll): the house goes on while a hook runs. Host thread;
  // none: the host thread waits.
  std::function<void()> let_events_run = {};
};

// The user-script bridge: the engine, the one user script `gUserScript`, and
// the hook rule every caller follows:
//   - with scripting off no hook runs: an action runs, a value is empty;
//   - with scripting on the hook runs with its one text parameter; an action
//     runs only when the hook answers True (True, a non-zero number, the text
//     "True"); False, zero, empty, a missing hook, a failing hook and one
//     given up count as False (and are logged); a value hook's failure is
//     written once and its repeats counted (Script::Failures), as a value
//     hook is asked at every poll;
//   - the script runs on a thread of its own, and its calls into "hs", "cv"
//     and the objects it creates run on the host thread while the host waits
//     for it: a hook that has not answered within the setup's `bound` of its
//     own time is given up (False, or empty, one log line) and not asked
//     again until the script is loaded again or that call answers; until it
//     ends every other hook counts as False at once (one log line each);
//   - the programs the script runs (os.execute, io.popen) run in process
//     groups of their own (ScriptPrograms), and are ended with the bridge
//     (Release, or its end), with every program they started, whatever
//     session or group it moved to.
// Host thread only. The objects in the setup must outlive the bridge.
class UserScript {
 public:
  explicit UserScript(UserScriptSetup setup);
  ~UserScript();
  UserScript(const UserScript&) = delete;
  UserScript& operator=(const UserScript&) = delete;

  // Resets the engine (every module and object dropped), adds "hs" and "cv"
  // (their members also callable without the object's name), the classes
  // and the time-out,
  // and loads kUserScriptFile into module kUserScriptModule as a new
  // gUserScript. Edits of the file take effect here. Load failures are logged,
  // not thrown; throws ScriptError when called from inside a running script.
  // A script that still runs a hook given up is left to end alone in an
  // engine of its own: the file is loaded into a new one.
  void InitScript();

  // The user script; null before InitScript and after Release.
  Script* gUserScript() noexcept { return user_script_.get(); }

  // Shutdown: ends the programs the scripts run and every program they
  // started (kProgramsGrace to end when asked; none starts after) and releases the user script and the engine's
  // objects. Throws
  // ScriptError when called from inside a running script.
  void Release();
  static constexpr std::chrono::milliseconds kProgramsGrace{1000};

  // Runs the hook whatever the setting (the caller has tested it): the
  // script's answer, empty when it fails (logged "Script Run Error ", a value
  // hook's repeats counted).
  Variant Run(Hook hook, std::string_view parameter);

  // An action hook: true when the plug-in's own action is to run.
  bool OfferAction(bool gScriptEnable, Hook hook, std::string_view parameter);
  // A value hook: its answer as text; empty with scripting off.
  std::string AskValue(bool gScriptEnable, Hook hook, std::string_view parameter);
  // A notification hook: runs it when scripting is on; the answer is dropped.
  void Notify(bool gScriptEnable, Hook hook, std::string_view parameter);

  script::ScriptWorker& Engine() noexcept { return *engine_; }

 private:
  void Log(std::string_view message) const;

  UserScriptSetup setup_;
  std::shared_ptr<script::ScriptPrograms> programs_;
  std::unique_ptr<script::ScriptWorker> engine_;
  std::unique_ptr<script::HostScriptObject> hs_object_;
  std::unique_ptr<Script> user_script_;
};

// The hook rule's Boolean: True, a non-zero number or the text "True".
bool HookAnswersTrue(const Variant& answer) noexcept;

}  // namespace kvo::runtime
