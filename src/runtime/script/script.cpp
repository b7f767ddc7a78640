#include "runtime/script/script.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/script/script_engine.h"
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

Script::Script(script::ScriptEngine& engine, std::filesystem::path scripts_folder, ScriptLog log)
    : engine_(engine), scripts_folder_(std::move(scripts_folder)), log_(std::move(log)) {}

void Script::Log(const std::string& message) const {
  if (log_) log_(kScriptLogSource, message);
}

void Script::Add(const std::string& filename, const std::string& strKey) {
  module_name_ = strKey;
  filename_ = filename;
  try {
    engine_.AddModule(strKey);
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
    engine_.AddCode(module_name_, text, filename);
  } catch (const script::ScriptError& error) {
    Log(SyntaxErrorMessage(error, filename));
  } catch (const std::exception& error) {
    Log(TrappedErrorMessage("Script-AccumulateReferences", error));
  }
}

Variant Script::Run(std::string_view Procedure, std::string_view Parameter) {
  try {
    return engine_.Run(module_name_, Procedure, {Variant(Parameter)});
  } catch (const script::ScriptError& error) {
    Log(RunErrorMessage(error));
  } catch (const std::exception& error) {
    Log(RunErrorMessage(script::ScriptError(script::kErrScriptRuntime, error.what())));
  }
  return Variant();
}

}  // namespace kvo::runtime
