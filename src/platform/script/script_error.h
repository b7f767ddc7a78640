#pragma once

#include <cstdint>
#include <string>

#include "common/vb_error.h"

namespace kvo::script {

// Error numbers of the script control (beside those of common/vb_error.h,
// which calls into the host objects keep).
inline constexpr std::int32_t kErrScriptRuntime = 1000;
inline constexpr std::int32_t kErrScriptSyntax = 1002;
// A call whose owner stopped waiting for it and stopped it (ScriptWorker).
inline constexpr std::int32_t kErrScriptAbandoned = 1003;

// A failure of the script control: loading code, or running a procedure. The
// line is the line of the failing statement in its file (0 when unknown); the
// column is 0, as Lua reports none.
class ScriptError : public VbError {
 public:
  ScriptError(std::int32_t number, std::string description, std::int32_t line = 0, std::int32_t column = 0)
      : VbError(number, std::move(description), "script"), line_(line), column_(column) {}

  std::int32_t Line() const noexcept { return line_; }
  std::int32_t Column() const noexcept { return column_; }

 private:
  std::int32_t line_;
  std::int32_t column_;
};

}  // namespace kvo::script
