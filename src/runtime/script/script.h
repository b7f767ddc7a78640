#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace kvo::script {
class ScriptWorker;
}

namespace kvo::runtime {

// Where the bridge writes its log lines: the host log's source and message.
using ScriptLog = std::function<void(std::string_view source, std::string_view message)>;

inline constexpr std::string_view kScriptLogSource = "kvoMusic";

// One module of user script in the engine: its file, with the files it
// includes, loaded into a module of its own, and its procedures run by name.
// Host thread only; the engine (on its own thread) must outlive it.
class Script {
 public:
  Script(script::ScriptWorker& engine, std::filesystem::path scripts_folder, ScriptLog log);

  // Creates the module strKey in the engine and loads the file into it: the
  // files it includes first (each with its own includes first), then its own
  // text. A file that does not exist loads nothing, silently. Failures are
  // logged ("Script-Add ", "Error in script syntax ",
  // "Script-AccumulateReferences") and loading goes on.
  void Add(const std::string& filename, const std::string& strKey);

  // Runs the procedure with the one text argument and returns its result;
  // when the call fails (no such procedure, an error, the time-out) logs
  // "Script Run Error " and returns empty. A call not waited for to its end
  // (the script did not answer within the engine's bound, or still runs a
  // call that did not) returns empty too, with one line "Script ..." saying
  // so: one a call given up, and one a procedure not run while it runs.
  Variant Run(std::string_view Procedure, std::string_view Parameter);

  // The file name given to Add.
  const std::string& filename() const noexcept { return filename_; }
  const std::string& module_name() const noexcept { return module_name_; }

 private:
  // Loads one file; `loading` holds the files being loaded, outermost first,
  // so that a file including itself (directly or not) is refused.
  void AccumulateReferences(const std::string& filename, std::vector<std::filesystem::path>& loading);
  void Log(const std::string& message) const;

  script::ScriptWorker& engine_;
  std::filesystem::path scripts_folder_;
  ScriptLog log_;
  std::string module_name_;
  std::string filename_;
  // The procedures not run while the last call given up still runs (each said once).
  std::uint64_t refused_while_ = 0;
  std::vector<std::string> refused_;
};

}  // namespace kvo::runtime
