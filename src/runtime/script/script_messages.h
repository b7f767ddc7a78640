#pragma once

#include <string>
#include <string_view>

#include "platform/script/script_error.h"

namespace kvo::runtime {

// The log messages of the user-script bridge (source "kvoMusic").

// "Error in script syntax <error> / <file> <engine error>@ Line <n> col <n>"
std::string SyntaxErrorMessage(const script::ScriptError& error, std::string_view filename);

// "Script Run Error <error> / <number> - <engine error>@ Line <n> col <n>"
std::string RunErrorMessage(const script::ScriptError& error);
// A call the bridge did not wait for to its end (kErrScriptAbandoned): "Script " and why.
std::string AbandonedMessage(const script::ScriptError& error);

// "Script-Add <error> / <engine error>"
std::string AddErrorMessage(const std::exception& error);

// A routine's name with the failure: "<routine> Line 0 <error>".
std::string TrappedErrorMessage(std::string_view routine, const std::exception& error);

}  // namespace kvo::runtime
