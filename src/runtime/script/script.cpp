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
    engine_.Perform("AddModule", [strKey](script::ScriptEngine& engine) {
      engine.AddModule(strKey);
      return Variant();
    });
  } catch (const std::exception& error) {
    Log(AddErrorMessage(error));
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
    path = std::filesystem::canonical(path);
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

Variant Script::Run(std::string_view Procedure, std::string_view Parameter) {
  try {
    return engine_.Perform(std::string(Procedure), [module = module_name_, procedure = std::string(Procedure),
                                                    parameter = std::string(Parameter)](script::ScriptEngine& engine) {
      return engine.Run(module, procedure, {Variant(parameter)});
    });
  } catch (const script::ScriptError& error) {
    if (error.Number() != script::kErrScriptAbandoned) {
      Log(RunErrorMessage(error));
      return Variant();
    }
    // Given up now (a new count), or not run while the one given up runs:
    // each procedure not run is said once while it runs.
    const std::uint64_t given_up = engine_.Abandoned();
    if (given_up != refused_while_) {
      refused_while_ = given_up;
      refused_.clear();
    } else if (std::find(refused_.begin(), refused_.end(), Procedure) != refused_.end()) {
      return Variant();
    } else {
      refused_.emplace_back(Procedure);
    }
    Log(AbandonedMessage(error));
  } catch (const std::exception& error) {
    Log(RunErrorMessage(script::ScriptError(script::kErrScriptRuntime, error.what())));
  }
  return Variant();
}

}  // namespace kvo::runtime
