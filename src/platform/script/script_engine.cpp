/*
 * Runs Lua source in named module tables and exchanges calls and values with host objects. Reset
 * builds the Lua state, after which objects, classes and modules can be added; AddCode and Run put
 * a function on the stack and end in CallPrepared, the protected call that turns a Lua failure
 * into a ScriptError. In the other direction Lua enters through the C functions of EngineGlue,
 * which find their engine in the state's extra space. The fields raised_number_, raised_message_,
 * error_line_ and stopped_ carry back to CallPrepared what a Lua error message cannot.
 */
#include "platform/script/script_engine.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <optional>

#include "common/vb_error.h"
#include "platform/script/lua_values.h"
#include "platform/script/script_programs.h"

namespace kvo::script {
namespace {

// Instructions between two looks at the clock.
constexpr int kHookInstructionCount = 1000;

// Addresses used as keys in Lua's registry.
const char kModulesKey = 0;
const char kObjectsKey = 0;
const char kModuleMetaKey = 0;

// Keeps the Lua stack as it was found.
class StackGuard {
 public:
  explicit StackGuard(lua_State* state) noexcept : state_(state), top_(lua_gettop(state)) {}
  ~StackGuard() { lua_settop(state_, top_); }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

 private:
  lua_State* state_;
  int top_;
};

}  // namespace

// The C functions Lua calls. None of them lets a C++ exception reach Lua, and
// none raises a Lua error while a C++ object with a destructor is alive.
struct EngineGlue {
  // Reset stores the engine's address in the main state's extra space, and Lua copies that space
  // into each new coroutine, so the lookup works whichever coroutine makes the call.
  static ScriptEngine& EngineOf(lua_State* state) { return **static_cast<ScriptEngine**>(lua_getextraspace(state)); }

  // True once the running call is to stop (its owner interrupted it).
  static bool Stopped(ScriptEngine& engine) {
    if (engine.depth_ == 0) return false;
    // The stop is latched for the whole nest of calls: a ClearInterrupt that arrives while they
    // are still unwinding does not bring them back to life.
    if (!engine.stopped_ && engine.interrupted_.load(std::memory_order_relaxed)) engine.stopped_ = true;
    return engine.stopped_;
  }

  static int RaiseStop(lua_State* state) { return luaL_error(state, "the script's call was abandoned"); }

  static void CountHook(lua_State* state, lua_Debug*) {
    if (Stopped(EngineOf(state))) RaiseStop(state);
  }

  // pcall and xpcall pass a stop on instead of catching it.
  static int FinishGuardedCall(lua_State* state, int, lua_KContext) {
    // By now the original pcall has turned the stop into ordinary results, false and a message.
    // Raising again drops them, so each guarded level passes the stop outward until lua_pcall in
    // CallPrepared gets it.
    if (Stopped(EngineOf(state))) return RaiseStop(state);
    return lua_gettop(state);
  }

  // Calls the original function, kept as upvalue 1, with the caller's arguments. For pcall(f, 7)
  // the stack becomes original, f, 7, so lua_callk gets 3 - 1 = 2 arguments. The continuation lets
  // f yield: Lua then finishes through FinishGuardedCall, which is otherwise called directly.
  static int GuardedCall(lua_State* state) {
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_callk(state, lua_gettop(state) - 1, LUA_MULTRET, 0, FinishGuardedCall);
    return FinishGuardedCall(state, LUA_OK, 0);
  }

  static void GuardGlobal(lua_State* state, const char* name) {
    lua_getglobal(state, name);
    lua_pushcclosure(state, GuardedCall, 1);
    lua_setglobal(state, name);
  }

  // Message handler of every call: notes the line of the innermost Lua code.
  static int MessageHandler(lua_State* state) {
    ScriptEngine& engine = EngineOf(state);
    engine.error_line_ = 0;
    lua_Debug record;
    for (int level = 1; lua_getstack(state, level, &record) != 0; ++level) {
      if (lua_getinfo(state, "l", &record) != 0 && record.currentline > 0) {
        engine.error_line_ = record.currentline;
        break;
      }
    }
    const int type = lua_type(state, 1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
      lua_pushfstring(state, "(error object is a %s value)", luaL_typename(state, 1));
      return 1;
    }
    lua_settop(state, 1);
    return 1;
  }

  // obj.Member(...) and obj:Member(...). Upvalues: the object entry, the
  // member name, the object's table.
  static int ObjectCall(lua_State* state) {
    ScriptEngine& engine = EngineOf(state);
    auto* entry = static_cast<ScriptEngine::ObjectEntry*>(lua_touserdata(state, lua_upvalueindex(1)));
    std::size_t length = 0;
    const char* name = lua_tolstring(state, lua_upvalueindex(2), &length);
    const int top = lua_gettop(state);
    // The colon form passes the object itself first, and the comparison with upvalue 3 spots it:
    // obj:Member(7) has top 2 and first 2, obj.Member(7) has top 1 and first 1. Both hand over the
    // single argument 7.
    const int first = (top >= 1 && lua_rawequal(state, 1, lua_upvalueindex(3)) != 0) ? 2 : 1;
    bool failed = false;
    try {
      const std::string_view member(name, length);
      std::vector<Variant> arguments;
      for (int index = first; index <= top; ++index) {
        std::optional<Variant> value = ToVariant(state, index);
        if (!value) {
          throw VbError(kErrTypeMismatch, "argument " + std::to_string(index - first + 1) + " is a " +
                                              luaL_typename(state, index) + " value");
        }
        arguments.push_back(std::move(*value));
      }
      const Variant result = entry->object->Call(member, arguments);
      PushVariant(state, result);
    } catch (const std::exception& error) {
      const auto* vb_error = dynamic_cast<const VbError*>(&error);
      engine.raised_number_ = vb_error != nullptr ? vb_error->Number() : kErrScriptRuntime;
      engine.raised_message_ = entry->name + "." + std::string(name, length) + ": " + error.what();
      // CallPrepared recognises this error by comparing its text with raised_message_, so Lua must
      // be given the same string, byte for byte.
      lua_pushlstring(state, engine.raised_message_.data(), engine.raised_message_.size());
      failed = true;
    } catch (...) {
      engine.raised_number_ = kErrScriptRuntime;
      engine.raised_message_ = entry->name + "." + std::string(name, length) + ": unknown error";
      lua_pushlstring(state, engine.raised_message_.data(), engine.raised_message_.size());
      failed = true;
    }
    // lua_error does not return and may jump past destructors, so it waits until the arguments,
    // the result and the exception are destroyed.
    if (failed) return lua_error(state);
    return 1;
  }

  // The member named at name_index of the object at self_index.
  static void PushObjectMember(lua_State* state, ScriptEngine::ObjectEntry* entry, int name_index, int self_index) {
    name_index = lua_absindex(state, name_index);
    self_index = lua_absindex(state, self_index);
    lua_pushlightuserdata(state, entry);
    lua_pushvalue(state, name_index);
    // As an upvalue the object also stays alive while a script has saved just the function, as in
    // local f = obj.Member. For a created object this matters because the entry pointer lies
    // inside its memory.
    lua_pushvalue(state, self_index);
    lua_pushcclosure(state, ObjectCall, 3);
  }

  // __index of an object's table or of a created object. Upvalue: the object entry.
  static int ObjectIndex(lua_State* state) {
    // Keys that are not strings read as nil. Any string gives a function, even for a member the
    // host object lacks; the failure comes later, when that function reaches Call.
    if (lua_type(state, 2) != LUA_TSTRING) return 0;
    PushObjectMember(state, static_cast<ScriptEngine::ObjectEntry*>(lua_touserdata(state, lua_upvalueindex(1))), 2,
                     1);
    return 1;
  }

  // A created object: the full userdata Lua owns.
  struct Instance {
    ScriptEngine::ObjectEntry entry;
    std::unique_ptr<ScriptHostObject> object;
  };

  static int InstanceCollect(lua_State* state) {
    static_cast<Instance*>(lua_touserdata(state, 1))->~Instance();
    return 0;
  }

  // The global function of a class: creates an object. Upvalue: the class entry.
  static int CreateInstance(lua_State* state) {
    ScriptEngine& engine = EngineOf(state);
    const auto* class_entry = static_cast<const ScriptEngine::ClassEntry*>(lua_touserdata(state, lua_upvalueindex(1)));
    // Lua's allocations come first: none may raise while the made object is held only by C++.
    void* memory = lua_newuserdatauv(state, sizeof(Instance), 0);
    lua_newtable(state);
    bool failed = false;
    try {
      std::unique_ptr<ScriptHostObject> object = class_entry->factory();
      // Ownership moves last: should copying the name throw, the local unique_ptr still destroys
      // the object. The memory has no metatable at that point, so Lua frees it without running
      // InstanceCollect.
      auto* instance = new (memory) Instance{ScriptEngine::ObjectEntry{class_entry->name, object.get()}, nullptr};
      instance->object = std::move(object);
    } catch (const std::exception& error) {
      const auto* vb_error = dynamic_cast<const VbError*>(&error);
      engine.raised_number_ = vb_error != nullptr ? vb_error->Number() : kErrScriptRuntime;
      engine.raised_message_ = class_entry->name + ": " + error.what();
      failed = true;
    }
    if (failed) {
      lua_pushlstring(state, engine.raised_message_.data(), engine.raised_message_.size());
      return lua_error(state);
    }
    auto* instance = static_cast<Instance*>(memory);
    lua_pushcfunction(state, InstanceCollect);
    // __gc must be in the table before lua_setmetatable, because that call is when Lua marks a
    // value for finalizing; a field added later would go unnoticed.
    lua_setfield(state, -2, "__gc");
    lua_pushlightuserdata(state, &instance->entry);
    lua_pushcclosure(state, ObjectIndex, 1);
    lua_setfield(state, -2, "__index");
    lua_setmetatable(state, -2);
    return 1;
  }

  // __index of a module: Lua's globals, then the objects' global members.
  static int ModuleIndex(lua_State* state) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushvalue(state, 2);
    // Globals win over members: a global member called print is not reached by its bare name while
    // Lua's own print exists. On a miss, the nil left on top is the answer.
    if (lua_rawget(state, -2) != LUA_TNIL) return 1;
    if (lua_type(state, 2) != LUA_TSTRING) return 1;
    ScriptEngine& engine = EngineOf(state);
    std::size_t length = 0;
    const char* key = lua_tolstring(state, 2, &length);
    const auto found = engine.global_members_.find(std::string_view(key, length));
    if (found == engine.global_members_.end()) return 1;
    lua_rawgetp(state, LUA_REGISTRYINDEX, &kObjectsKey);
    lua_getfield(state, -1, found->second->name.c_str());
    PushObjectMember(state, found->second, 2, -1);
    return 1;
  }

  // Counts the calls into the scripts; the outermost starts unstopped.
  class CallScope {
   public:
    explicit CallScope(ScriptEngine& engine) : engine_(engine) {
      if (engine.depth_ == 0) engine.stopped_ = false;
      ++engine.depth_;
    }
    ~CallScope() { --engine_.depth_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    ScriptEngine& engine_;
  };

  // ---- The programs a script runs (ScriptPrograms), in place of Lua's own.

  // What running or opening a program came to, held in plain memory so that
  // nothing with a destructor is alive when the answer is pushed (pushing
  // may raise a Lua error).
  struct ProgramOutcome {
    bool started = false;
    int exit_code = 0;
    char failure[256] = {};
  };

  static void NoteFailure(ProgramOutcome& outcome, const char* text) noexcept {
    std::snprintf(outcome.failure, sizeof outcome.failure, "%s", text);
  }

  // os.execute's answers: true (or fail), "exit", the exit code; fail, the
  // failure and -1 when the program did not start.
  static int PushProgramEnd(lua_State* state, const ProgramOutcome& outcome) {
    if (!outcome.started) {
      luaL_pushfail(state);
      lua_pushstring(state, outcome.failure);
      lua_pushinteger(state, -1);
      return 3;
    }
    if (outcome.exit_code == 0) {
      lua_pushboolean(state, 1);
    } else {
      luaL_pushfail(state);
    }
    lua_pushliteral(state, "exit");
    lua_pushinteger(state, outcome.exit_code);
    return 3;
  }

  // os.execute([command]): without a command, true (there is a shell).
  static int Execute(lua_State* state) {
    const char* command = luaL_optstring(state, 1, nullptr);
    if (command == nullptr) {
      lua_pushboolean(state, 1);
      return 1;
    }
    ProgramOutcome outcome;
    try {
      outcome.exit_code = EngineOf(state).programs_->Execute(command);
      outcome.started = true;
    } catch (const std::exception& error) {
      NoteFailure(outcome, error.what());
    }
    return PushProgramEnd(state, outcome);
  }

  // The close function of a stream io.popen made: closes it and waits for its program.
  static int ClosePipe(lua_State* state) {
    auto* stream = static_cast<luaL_Stream*>(luaL_checkudata(state, 1, LUA_FILEHANDLE));
    ProgramOutcome outcome;
    // Lua's io library gets here through closef, from file:close() and also when an unclosed
    // handle is collected. The stream is closed before the wait, so a program reading its input
    // sees the end.
    outcome.exit_code = EngineOf(state).programs_->Close(stream->f);
    outcome.started = true;
    return PushProgramEnd(state, outcome);
  }

  // io.popen(command [, mode]): a file handle on the program's output ("r")
  // or input ("w"), as Lua's own.
  static int OpenPipe(lua_State* state) {
    const char* command = luaL_checkstring(state, 1);
    const char* mode = luaL_optstring(state, 2, "r");
    luaL_argcheck(state, (mode[0] == 'r' || mode[0] == 'w') && mode[1] == '\0', 2, "invalid mode");
    // Lua's allocation first: a closed handle until the program runs.
    auto* stream = static_cast<luaL_Stream*>(lua_newuserdatauv(state, sizeof(luaL_Stream), 0));
    stream->f = nullptr;
    stream->closef = nullptr;
    luaL_setmetatable(state, LUA_FILEHANDLE);
    ProgramOutcome outcome;
    try {
      stream->f = EngineOf(state).programs_->Open(command, mode[0]);
      outcome.started = true;
    } catch (const std::exception& error) {
      NoteFailure(outcome, error.what());
    }
    if (!outcome.started) {
      luaL_pushfail(state);
      lua_pushstring(state, outcome.failure);
      lua_pushinteger(state, -1);
      return 3;
    }
    // Lua's io library takes a null closef for a closed handle, so this line opens the handle,
    // once f is valid. After a failure the collector leaves the handle alone.
    stream->closef = &ClosePipe;
    return 1;
  }

  // Puts the function in place of the library's member `name` of the global table `library`.
  static void Replace(lua_State* state, const char* library, const char* name, lua_CFunction function) {
    lua_getglobal(state, library);
    lua_pushcfunction(state, function);
    lua_setfield(state, -2, name);
    lua_pop(state, 1);
  }
};

ScriptEngine::ScriptEngine(std::shared_ptr<ScriptPrograms> programs)
    : programs_(programs ? std::move(programs) : std::make_shared<ScriptPrograms>()) {
  Reset();
}

ScriptEngine::~ScriptEngine() { Close(); }

void ScriptEngine::Close() noexcept {
  // Goes first because lua_close runs finalizers, and these may still use programs_ and the
  // entries that the lines below destroy.
  if (state_ != nullptr) lua_close(state_);
  state_ = nullptr;
  global_members_.clear();
  objects_.clear();
  classes_.clear();
  chunk_names_.clear();
}

void ScriptEngine::Reset() {
  if (depth_ > 0) throw ScriptError(kErrScriptRuntime, "the script engine cannot be reset while a script runs");
  Close();
  lua_State* state = luaL_newstate();
  if (state == nullptr) throw ScriptError(kErrScriptRuntime, "not enough memory for the script engine");
  state_ = state;
  *static_cast<ScriptEngine**>(lua_getextraspace(state)) = this;
  luaL_openlibs(state);
  // A coroutine inherits the hook of the thread that creates it, so its instructions are counted
  // and it can be stopped too.
  lua_sethook(state, EngineGlue::CountHook, LUA_MASKCOUNT, kHookInstructionCount);
  EngineGlue::GuardGlobal(state, "pcall");
  EngineGlue::GuardGlobal(state, "xpcall");
  EngineGlue::Replace(state, "os", "execute", EngineGlue::Execute);
  EngineGlue::Replace(state, "io", "popen", EngineGlue::OpenPipe);
  lua_newtable(state);
  lua_rawsetp(state, LUA_REGISTRYINDEX, &kModulesKey);
  lua_newtable(state);
  lua_rawsetp(state, LUA_REGISTRYINDEX, &kObjectsKey);
  // One metatable serves all modules. It has __index but no __newindex, so unknown names are
  // looked up by ModuleIndex while assignments stay in the module's own table.
  lua_newtable(state);
  lua_pushcfunction(state, EngineGlue::ModuleIndex);
  lua_setfield(state, -2, "__index");
  lua_rawsetp(state, LUA_REGISTRYINDEX, &kModuleMetaKey);
}

void ScriptEngine::AddObject(std::string_view name, ScriptHostObject& object, bool global_members) {
  StackGuard guard(state_);
  // Each entry has its own allocation, so its address stays put when the vector grows; Lua
  // closures and global_members_ hold that bare address until Close.
  objects_.push_back(std::make_unique<ObjectEntry>(ObjectEntry{std::string(name), &object}));
  ObjectEntry* entry = objects_.back().get();

  lua_newtable(state_);
  lua_newtable(state_);
  lua_pushlightuserdata(state_, entry);
  lua_pushcclosure(state_, EngineGlue::ObjectIndex, 1);
  lua_setfield(state_, -2, "__index");
  lua_setmetatable(state_, -2);

  lua_rawgetp(state_, LUA_REGISTRYINDEX, &kObjectsKey);
  lua_pushvalue(state_, -2);
  lua_setfield(state_, -2, entry->name.c_str());
  lua_pop(state_, 1);
  lua_setglobal(state_, entry->name.c_str());

  if (global_members) {
    // emplace keeps the first owner: if two objects offer writelog, the bare name goes to the one
    // added first.
    for (const std::string& member : object.GlobalMembers()) global_members_.emplace(member, entry);
  }
}

void ScriptEngine::AddClass(std::string_view name, ScriptClassFactory factory) {
  StackGuard guard(state_);
  classes_.push_back(std::make_unique<ClassEntry>(ClassEntry{std::string(name), std::move(factory)}));
  lua_pushlightuserdata(state_, classes_.back().get());
  lua_pushcclosure(state_, EngineGlue::CreateInstance, 1);
  lua_setglobal(state_, classes_.back()->name.c_str());
}

void ScriptEngine::AddModule(std::string_view module) {
  StackGuard guard(state_);
  lua_rawgetp(state_, LUA_REGISTRYINDEX, &kModulesKey);
  lua_pushlstring(state_, module.data(), module.size());
  lua_newtable(state_);
  lua_rawgetp(state_, LUA_REGISTRYINDEX, &kModuleMetaKey);
  lua_setmetatable(state_, -2);
  lua_rawset(state_, -3);
}

// Leaves one new value, the module's table, when it returns true, and the stack as it was when it
// returns false.
bool ScriptEngine::PushModule(std::string_view module) {
  lua_rawgetp(state_, LUA_REGISTRYINDEX, &kModulesKey);
  lua_pushlstring(state_, module.data(), module.size());
  const int type = lua_rawget(state_, -2);
  lua_remove(state_, -2);
  if (type == LUA_TTABLE) return true;
  lua_pop(state_, 1);
  return false;
}

// Takes a leading chunk name and line off the message and returns the line: with the chunk
// init.lua, "init.lua:12: boom" becomes "boom" and 12. Without such a prefix the message is
// untouched and the result is -1.
std::int32_t ScriptEngine::StripPosition(std::string& message) const {
  for (const std::string& chunk : chunk_names_) {
    if (message.size() <= chunk.size() + 1 || message.compare(0, chunk.size(), chunk) != 0 ||
        message[chunk.size()] != ':') {
      continue;
    }
    std::size_t end = chunk.size() + 1;
    std::int32_t line = 0;
    // The limit keeps the sum within 32 bits: the largest value that still grows is 99999999,
    // giving at most 999999999. With a tenth digit the loop ends early and the colon test below
    // rejects the prefix.
    while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end])) != 0 && line < 100000000) {
      line = line * 10 + (message[end] - '0');
      ++end;
    }
    if (end == chunk.size() + 1 || end >= message.size() || message[end] != ':') continue;
    ++end;
    if (end < message.size() && message[end] == ' ') ++end;
    message.erase(0, end);
    return line;
  }
  return -1;
}

// Expects the function and its arguments on top, and a StackGuard in the caller, since the handler
// and the result stay behind. With 2 arguments and top 6 the function is at 4; the handler is slid
// in there, which moves the function to 5, and lua_pcall gets 4 as the handler's index.
Variant ScriptEngine::CallPrepared(int argument_count) {
  const int function_index = lua_gettop(state_) - argument_count;
  lua_pushcfunction(state_, EngineGlue::MessageHandler);
  lua_insert(state_, function_index);
  EngineGlue::CallScope scope(*this);
  raised_number_ = 0;
  raised_message_.clear();
  if (lua_pcall(state_, argument_count, 1, function_index) != LUA_OK) {
    std::size_t length = 0;
    const char* text = lua_tolstring(state_, -1, &length);
    std::string message = text != nullptr ? std::string(text, length) : std::string("unknown error");
    std::int32_t number = kErrScriptRuntime;
    if (stopped_) {
      number = kErrScriptAbandoned;
    } else if (!raised_message_.empty() && message == raised_message_) {
      number = raised_number_;
    }
    // Stripping follows the comparison above, which needs the text unchanged. An object's error
    // has no position added in front, so its line usually comes from MessageHandler.
    std::int32_t line = StripPosition(message);
    if (line < 0) line = error_line_;
    throw ScriptError(number, message, line, 0);
  }
  std::optional<Variant> result = ToVariant(state_, -1);
  if (!result) {
    throw ScriptError(kErrTypeMismatch, std::string("Type mismatch: the result is a ") + luaL_typename(state_, -1) +
                                            " value");
  }
  return *result;
}

void ScriptEngine::AddCode(std::string_view module, std::string_view code, std::string_view chunk_name) {
  StackGuard guard(state_);
  if (!PushModule(module)) throw ScriptError(kErrObjectNotSet, "no script module " + std::string(module));
  // Lua cuts a chunk name to LUA_IDSIZE - 1 characters in its messages, so StripPosition must look
  // for the same cut: with a LUA_IDSIZE of 60, an 80-character name is stored as its first 59.
  chunk_names_.emplace(chunk_name.substr(0, LUA_IDSIZE - 1));
  const std::string chunk = "=" + std::string(chunk_name);
  if (luaL_loadbufferx(state_, code.data(), code.size(), chunk.c_str(), "t") != LUA_OK) {
    std::size_t length = 0;
    const char* text = lua_tolstring(state_, -1, &length);
    std::string message = text != nullptr ? std::string(text, length) : std::string("syntax error");
    const std::int32_t line = StripPosition(message);
    throw ScriptError(kErrScriptSyntax, message, std::max(line, 0), 0);
  }
  // The code's globals live in the module.
  lua_pushvalue(state_, -2);
  // The first upvalue of a freshly loaded chunk is _ENV, its table of globals. Setting it pops the
  // copy and leaves the chunk on top for CallPrepared. If the run fails midway, what it had
  // already defined stays in the module.
  lua_setupvalue(state_, -2, 1);
  CallPrepared(0);
}

bool ScriptEngine::HasProcedure(std::string_view module, std::string_view procedure) {
  StackGuard guard(state_);
  if (!PushModule(module)) return false;
  lua_pushlstring(state_, procedure.data(), procedure.size());
  return lua_gettable(state_, -2) == LUA_TFUNCTION;
}

Variant ScriptEngine::Run(std::string_view module, std::string_view procedure, const std::vector<Variant>& arguments) {
  StackGuard guard(state_);
  if (!PushModule(module)) throw ScriptError(kErrObjectNotSet, "no script module " + std::string(module));
  lua_pushlstring(state_, procedure.data(), procedure.size());
  if (lua_gettable(state_, -2) != LUA_TFUNCTION) {
    throw ScriptError(kErrNoSuchMember, "the procedure " + std::string(procedure) + " is not defined");
  }
  // Lua promises a C caller only a small number of free slots, so a long argument list needs room
  // reserved first; the extra 2 cover the handler that CallPrepared inserts.
  if (lua_checkstack(state_, static_cast<int>(arguments.size()) + 2) == 0) {
    throw ScriptError(kErrInvalidCall, "too many arguments for " + std::string(procedure));
  }
  for (const Variant& argument : arguments) PushVariant(state_, argument);
  return CallPrepared(static_cast<int>(arguments.size()));
}

}  // namespace kvo::script
