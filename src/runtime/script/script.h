#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace kvo::script {
class ScriptError;
class ScriptWorker;
}  // namespace kvo::script

namespace kvo::runtime {

// Where the bridge writes its log lines: the host log's source and message.
using ScriptLog = std::function<void(std::string_view source, std::string_view message)>;

inline constexpr std::string_view kScriptLogSource = "kvoMusic";

// One module of user script in the engine: its file, with the files it
// includes, loaded into a module of its own, and its procedures run by name.
// Host thread only; the engine (on its own thread) must outlive it.
class Script {
 public:
  // How the failures of a procedure are written: each, or, for a procedure
  // asked without a command (at every poll), the first of a kind, with the
  // same failures after it counted: their number is written when the
  // procedure answers or fails another way, and when the script goes.
  enum class Failures : std::uint8_t {
    kEachWritten,
    kRepeatsCounted
  };

  Script(script::ScriptWorker& engine, std::filesystem::path scripts_folder, ScriptLog log);
  // Writes the counts of repeated failures still open.
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // Creates the module strKey in the engine and loads the file into it: the
  // files it includes first (each with its own includes first), then its own
  // text. A file that does not exist loads nothing, silently. Failures are
  // logged ("Script-Add ", "Error in script syntax ",
  // "Script-AccumulateReferences") and loading goes on.
  void Add(const std::string& filename, const std::string& strKey);

  // Runs the procedure with the one text argument and returns its result;
  // when the call fails (no such procedure, an error) logs "Script Run Error "
  // (as `failures` says) and returns empty. A call not waited for to its end
  // (the script did not answer within the engine's bounds, or still runs a
  // call that did not) returns empty too, with a line "Script ..." saying
  // so: one for a call given up, and one for each procedure not run while
  // it still runs, "(not run N times)" from its second on. A procedure asked
  // at every poll (kRepeatsCounted) writes its first such line only, its
  // repeats counted and their number written once the call given up has
  // ended.
  //
  // A procedure a command asks (kEachWritten) given up is asked again once
  // the call given up has ended (a loop stopped, a program it waited for
  // returned). One asked at every poll is not run again, and answers empty
  // at once, until the call given up answers after all or the script is
  // loaded again (a new Script): asking it at every poll would hold up every
  // poll.
  Variant Run(std::string_view Procedure, std::string_view Parameter,
              Failures failures = Failures::kEachWritten);

  // The file name given to Add.
  const std::string& filename() const noexcept { return filename_; }
  const std::string& module_name() const noexcept { return module_name_; }

 private:
  // Loads one file; `loading` holds the files being loaded, outermost first,
  // so that a file including itself (directly or not) is refused.
  void AccumulateReferences(const std::string& filename, std::vector<std::filesystem::path>& loading);
  void Log(const std::string& message) const;
  // True while the procedure stays given up; forgets the procedures whose
  // call given up has answered since.
  bool GivenUp(std::string_view procedure);
  // The call was not run or not waited for (kErrScriptAbandoned); `before`
  // is the engine's count of abandoned calls when it began.
  void NotWaitedFor(std::string_view procedure, const script::ScriptError& error, std::uint64_t before,
                    Failures failures);
  // Writes the counts of the polled procedures not run while the call given
  // up last ran, once it has ended (or `now`), and forgets them.
  void EndRefusals(bool now);
  void Failed(std::string_view procedure, const std::string& line, Failures failures);
  // The procedure answered: the count of its repeated failure, if any, is written.
  void Answered(std::string_view procedure);

  script::ScriptWorker& engine_;
  std::filesystem::path scripts_folder_;
  ScriptLog log_;
  std::string module_name_;
  std::string filename_;
  // The procedures not run while the call given up last (its number) still
  // runs: how often each was not run, and the line it wrote first.
  struct Refused {
    std::uint64_t times = 0;
    std::string line;
    bool polled = false;
  };
  std::uint64_t refused_while_ = 0;
  std::map<std::string, Refused, std::less<>> refused_;
  // The procedures given up, with the number of the call given up.
  std::map<std::string, std::uint64_t, std::less<>> given_up_;
  // By procedure: the line of its failure written last, and how often it
  // failed so since.
  struct Repeated {
    std::string line;
    std::uint64_t more = 0;
  };
  std::map<std::string, Repeated, std::less<>> repeated_;
  void WriteCount(std::string_view procedure, const Repeated& repeated) const;
};

}  // namespace kvo::runtime
