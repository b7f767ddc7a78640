/*
 * Builds the log lines for script failures from the exception's text, number and position. The
 * functions only return text; writing it to a log is left to the caller.
 */
#include "runtime/script/script_messages.h"

namespace kvo::runtime {
namespace {

std::string Position(const script::ScriptError& error) {
  return "@ Line " + std::to_string(error.Line()) + " col " + std::to_string(error.Column());
}

}  // namespace

std::string SyntaxErrorMessage(const script::ScriptError& error, std::string_view filename) {
  return "Error in script syntax " + std::string(error.what()) + " / " + std::string(filename) + " " + error.what() +
         Position(error);
}

std::string RunErrorMessage(const script::ScriptError& error) {
  return "Script Run Error " + std::string(error.what()) + " / " + std::to_string(error.Number()) + " - " +
         error.what() + Position(error);
}

std::string AbandonedMessage(const script::ScriptError& error) { return "Script " + std::string(error.what()); }

std::string AddErrorMessage(const std::exception& error) {
  // The pointer form of the cast gives null for another exception type instead of throwing; the
  // part after the slash then stays empty.
  const bool from_engine = dynamic_cast<const script::ScriptError*>(&error) != nullptr;
  return "Script-Add " + std::string(error.what()) + " / " + (from_engine ? std::string(error.what()) : std::string());
}

std::string TrappedErrorMessage(std::string_view routine, const std::exception& error) {
  return std::string(routine) + " Line 0 " + error.what();
}

}  // namespace kvo::runtime
