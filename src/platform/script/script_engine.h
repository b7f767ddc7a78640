#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"
#include "platform/script/script_error.h"
#include "platform/script/script_host_object.h"

struct lua_State;

namespace kvo::script {

class ScriptPrograms;

// Makes a new object of a class that scripts create (see AddClass). Throws on
// failure; the script sees it as a Lua error.
using ScriptClassFactory = std::function<std::unique_ptr<ScriptHostObject>()>;

// The script control: one Lua 5.4 engine holding named modules of code.
//
// A module is a table of its own in which its code's globals and procedures
// live; names it does not define come from Lua's globals (the standard
// libraries and the objects added by name), then from the global members of
// the objects added with that flag. A procedure is a function defined at the
// top level of a module's code.
//
// The engine keeps no clock: its owner bounds a call (ScriptWorker), and a
// call into the scripts (AddCode runs the code's top level, Run runs a
// procedure) stops with kErrScriptAbandoned once Interrupt was called: Lua
// code is stopped between instructions, and a script that catches the error
// with pcall is stopped again. A call nested inside another (a script calls
// an object, whose member runs a procedure) stops with it.
//
// The programs a script runs (os.execute, io.popen) are run by `programs`
// (ScriptPrograms): under a keeper in a process group of their own, without
// touching the process's signals, and ended with the house, with every
// program they started. A program ended by a signal
// answers as the shell says it, exit 128 + the signal's number.
//
// One thread at a time (the script's, ScriptWorker; Interrupt from any).
// Objects added by name must outlive the engine or the next Reset.
class ScriptEngine {
 public:
  // Runs the scripts' programs with `programs`; with none, with its own.
  explicit ScriptEngine(std::shared_ptr<ScriptPrograms> programs = nullptr);
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Drops every module and every object and starts a fresh engine. Throws
  // ScriptError while a script runs.
  void Reset();

  // True while a call into the scripts runs (a script called back into us).
  bool IsRunning() const noexcept { return depth_ > 0; }

  // Any thread: the running call stops at its next Lua instruction (its
  // caller stopped waiting for it), and so does every call until
  // ClearInterrupt.
  void Interrupt() noexcept { interrupted_.store(true, std::memory_order_relaxed); }
  void ClearInterrupt() noexcept { interrupted_.store(false, std::memory_order_relaxed); }

  // Makes the object a global of the scripts under the name. With
  // global_members, its GlobalMembers() can also be called without the name.
  void AddObject(std::string_view name, ScriptHostObject& object, bool global_members);

  // Makes `name()` a global function of the scripts that creates a new object
  // of a class with the factory; the object lives while a script holds it,
  // at the latest until the next Reset.
  void AddClass(std::string_view name, ScriptClassFactory factory);

  // Creates the module, empty; an existing module of that name is replaced.
  void AddModule(std::string_view module);

  // Loads Lua source text into the module and runs its top level. The chunk
  // name is what error messages name (a file name). Throws ScriptError:
  // kErrScriptSyntax for code that does not compile, the run's error else;
  // also when the module does not exist.
  void AddCode(std::string_view module, std::string_view code, std::string_view chunk_name);

  // True when the module defines (or sees) a function of that name.
  bool HasProcedure(std::string_view module, std::string_view procedure);

  // Runs the procedure of the module with the arguments and returns its first
  // result (empty for none). Throws ScriptError: kErrNoSuchMember when there is
  // no such procedure, kErrScriptAbandoned once interrupted, kErrTypeMismatch for a result that
  // has no Variant form (a table), the number a failing object call raised,
  // kErrScriptRuntime for any other error of the script.
  Variant Run(std::string_view module, std::string_view procedure, const std::vector<Variant>& arguments);

 private:
  friend struct EngineGlue;

  struct ObjectEntry {
    std::string name;
    ScriptHostObject* object;
  };
  struct ClassEntry {
    std::string name;
    ScriptClassFactory factory;
  };

  void Close() noexcept;
  bool PushModule(std::string_view module);
  Variant CallPrepared(int argument_count);
  std::int32_t StripPosition(std::string& message) const;

  lua_State* state_ = nullptr;
  std::shared_ptr<ScriptPrograms> programs_;
  std::vector<std::unique_ptr<ObjectEntry>> objects_;
  std::vector<std::unique_ptr<ClassEntry>> classes_;
  std::map<std::string, ObjectEntry*, std::less<>> global_members_;
  // Chunk names as Lua shortens them, to take positions off error messages.
  std::set<std::string, std::less<>> chunk_names_;

  // The running calls: how deep, and whether the outermost was stopped.
  int depth_ = 0;
  bool stopped_ = false;
  std::atomic<bool> interrupted_{false};
  // The last error an object call raised, and the line the last error came from.
  std::int32_t raised_number_ = 0;
  std::string raised_message_;
  std::int32_t error_line_ = 0;
};

}  // namespace kvo::script
