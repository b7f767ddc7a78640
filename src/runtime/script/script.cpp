/*
 * Loads a user script and its includes into one engine module, then runs procedures in it by name
 * and turns failures into log lines instead of exceptions. Add must come before Run, since it sets
 * the module name that both loading and running use. Run sorts each outcome into answered, failed,
 * or not waited for, and the helpers behind it keep per-procedure counts so that polled calls
 * don't flood the log. Those counts are written when the situation changes, or at the latest by
 * the destructor.
 */
#include "runtime/script/script.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/script/script_worker.h"
#include "runtime/script/script_files.h"
#include "runtime/script/script_messages.h"

namespace kvo::runtime {
namespace {

// Binary mode keeps the bytes as they are in the file, line ends included. Both failures throw,
// and AccumulateReferences logs them.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return text;
}

}  // namespace

Script::Script(script::ScriptWorker& engine, std::filesystem::path scripts_folder, ScriptLog log)
    : engine_(engine), scripts_folder_(std::move(scripts_folder)), log_(std::move(log)) {}

void Script::Log(const std::string& message) const {
  if (log_) log_(kScriptLogSource, message);
}

void Script::Add(const std::string& filename, const std::string& strKey) {
  module_name_ = strKey;
  filename_ = filename;
  try {
    // The key is captured by copy because the engine works on its own thread and a call given up
    // may still be running after this function has returned.
    engine_.Perform("AddModule", [strKey](script::ScriptEngine& engine) {
      engine.AddModule(strKey);
      return Variant();
    });
  } catch (const std::exception& error) {
    Log(AddErrorMessage(error));
    // Without the module there is nothing to load code into, so the file is not read at all.
    return;
  }
  std::vector<std::filesystem::path> loading;
  AccumulateReferences(filename, loading);
}

void Script::AccumulateReferences(const std::string& filename, std::vector<std::filesystem::path>& loading) {
  std::filesystem::path path;
  std::string text;
  try {
    path = ResolveScriptName(scripts_folder_, filename);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    // The canonical form makes different spellings of one path compare equal, which the check for
    // a file including itself relies on.
    path = std::filesystem::canonical(path);
    // Looks at the chain of files now being loaded, not at all files loaded so far: a file
    // included twice side by side is loaded twice. The throw is caught below, so just this
    // inclusion is dropped and the including file goes on.
    if (std::find(loading.begin(), loading.end(), path) != loading.end()) {
      throw std::runtime_error("script file " + filename + " includes itself");
    }
    text = ReadWholeFile(path);
  } catch (const std::exception& error) {
    Log(TrappedErrorMessage("Script-AccumulateReferences", error));
    return;
  }

  loading.push_back(path);
  std::size_t from = 0;
  while (const auto directive = FindInclude(text, from)) {
    AccumulateReferences(directive->name, loading);
    // The directive is cut out once its file is loaded, and the search resumes where it stood.
    // With a directive at 10 to 30, the text after it moves down to 10, so continuing from 30
    // would skip 20 characters.
    text.erase(directive->begin, directive->end - directive->begin);
    from = directive->begin;
  }
  loading.pop_back();

  try {
    engine_.Perform(filename, [module = module_name_, text, filename](script::ScriptEngine& engine) {
      engine.AddCode(module, text, filename);
      return Variant();
    });
  } catch (const script::ScriptError& error) {
    Log(error.Number() == script::kErrScriptAbandoned ? AbandonedMessage(error) : SyntaxErrorMessage(error, filename));
  } catch (const std::exception& error) {
    Log(TrappedErrorMessage("Script-AccumulateReferences", error));
  }
}

Script::~Script() {
  // An exception leaving a destructor would end the program, so a failed log line is swallowed
  // here.
  try {
    EndRefusals(true);
    for (const auto& [procedure, repeated] : repeated_) WriteCount(procedure, repeated);
  } catch (...) {
    // No memory for a line: its count is lost.
  }
}

Variant Script::Run(std::string_view Procedure, std::string_view Parameter, Failures failures) {
  // Refusals left from an earlier call are closed first, so their counts come before any line this
  // call writes.
  EndRefusals(false);
  if (failures == Failures::kRepeatsCounted && GivenUp(Procedure)) return Variant();
  // Compared with the count after a failure: a change means this very call was given up, no change
  // means it was turned away because an earlier one still runs.
  const std::uint64_t abandoned_before = engine_.Abandoned();
  try {
    Variant answer =
        engine_.Perform(std::string(Procedure), [module = module_name_, procedure = std::string(Procedure),
                                                 parameter = std::string(Parameter)](script::ScriptEngine& engine) {
          return engine.Run(module, procedure, {Variant(parameter)});
        });
    Answered(Procedure);
    return answer;
  } catch (const script::ScriptError& error) {
    if (error.Number() == script::kErrScriptAbandoned) {
      NotWaitedFor(Procedure, error, abandoned_before, failures);
    } else {
      Failed(Procedure, RunErrorMessage(error), failures);
    }
  } catch (const std::exception& error) {
    // Other exceptions are dressed as a script runtime error so that their lines have the same
    // form and repeats can be matched by text.
    Failed(Procedure, RunErrorMessage(script::ScriptError(script::kErrScriptRuntime, error.what())), failures);
  }
  return Variant();
}

bool Script::GivenUp(std::string_view procedure) {
  if (given_up_.empty()) return false;
  // A call given up that answered after all: its procedure is asked again.
  // (No call is given up while one given up still runs, so the last is the
  // only one that may have answered since the last look.)
  if (engine_.LastAbandonedAnswered()) {
    // Drops the procedure whose entry carries the latest number; entries from earlier calls stay
    // given up. With entries numbered 2 and 3 and a latest count of 3, an answer frees the one
    // with 3.
    std::erase_if(given_up_, [number = engine_.Abandoned()](const auto& entry) { return entry.second == number; });
  }
  return given_up_.contains(procedure);
}

void Script::NotWaitedFor(std::string_view procedure, const script::ScriptError& error, std::uint64_t before,
                          Failures failures) {
  const bool polled = failures == Failures::kRepeatsCounted;
  const std::uint64_t given_up = engine_.Abandoned();
  if (given_up != before) {
    // Given up now: the house goes on without it.
    EndRefusals(true);
    refused_while_ = given_up;
    if (polled) {
      given_up_.insert_or_assign(std::string(procedure), given_up);
      Log(AbandonedMessage(error) + "; " + std::string(procedure) +
          " is not asked again until the script is loaded again or this call answers");
    } else {
      Log(AbandonedMessage(error) + "; " + std::string(procedure) + " is asked again once this call has ended");
    }
    return;
  }
  // Not run while the call given up still runs: each command says so, a
  // poll the first time only.
  if (given_up != refused_while_) {
    EndRefusals(true);
    refused_while_ = given_up;
  }
  auto found = refused_.find(procedure);
  // The line of the first refusal is kept and reused for later ones, and whether the entry counts
  // as polled is also fixed by that first refusal.
  if (found == refused_.end()) found = refused_.emplace(std::string(procedure), Refused{0, AbandonedMessage(error), polled}).first;
  Refused& refused = found->second;
  ++refused.times;
  if (refused.times == 1) {
    Log(refused.line);
  } else if (!polled) {
    Log(refused.line + " (not run " + std::to_string(refused.times) + " times)");
  }
}

void Script::EndRefusals(bool now) {
  // Unless forced, the counts stay open while the engine is busy or letting events run.
  if (refused_.empty() || (!now && (engine_.Busy() || engine_.LettingEventsRun()))) return;
  for (const auto& [procedure, refused] : refused_) {
    // Entries made by commands are skipped because they have already logged their number. One is
    // taken off because the first refusal was written in full: five refusals give "repeated 4 more
    // times".
    if (refused.polled && refused.times > 1) {
      Log(refused.line + " (repeated " + std::to_string(refused.times - 1) + " more times)");
    }
  }
  refused_.clear();
}

// Repeats are recognised by the whole text of the line. A poll failing with A, A, A, B logs A,
// then "repeated 2 more times", then B, and counting starts afresh for B.
void Script::Failed(std::string_view procedure, const std::string& line, Failures failures) {
  if (failures == Failures::kEachWritten) {
    Log(line);
    return;
  }
  auto found = repeated_.find(procedure);
  if (found != repeated_.end() && found->second.line == line) {
    ++found->second.more;
    return;
  }
  if (found == repeated_.end()) {
    found = repeated_.emplace(std::string(procedure), Repeated{}).first;
  } else {
    WriteCount(procedure, found->second);
  }
  found->second = Repeated{line, 0};
  Log(line);
}

// Runs after every successful call, so a command that succeeds also closes the count left by
// failing polls of the same procedure.
void Script::Answered(std::string_view procedure) {
  if (repeated_.empty()) return;
  const auto found = repeated_.find(procedure);
  if (found == repeated_.end()) return;
  WriteCount(procedure, found->second);
  repeated_.erase(found);
}

void Script::WriteCount(std::string_view procedure, const Repeated& repeated) const {
  if (repeated.more == 0) return;
  Log("Script Run Error of " + std::string(procedure) + " repeated " + std::to_string(repeated.more) + " more times");
}

}  // namespace kvo::runtime
