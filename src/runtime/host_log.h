#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "common/function_ref.h"
#include "runtime/runtime_state.h"

namespace kvo::host {
class HostApplication;
class WebRequest;
}  // namespace kvo::host

namespace kvo::runtime {

// The host application object; throws VbError 91 when there is none (before
// registration, after shutdown), so a trap logs or skips the call.
host::HostApplication& HostObject(RuntimeState& state);

// Writes one host log line. When an error is pending, " Line ", its line
// number, a blank and its description are appended, and the error is cleared.
// Throws when there is no host object (the caller is then past shutdown).
void hsWriteLog(RuntimeState& state, std::string_view source, std::string_view message);

// A trace line with source "kvoMusic Debug", written only while debugMode is on.
void DebugLog(RuntimeState& state, std::string_view message);

// Records `error` as the pending error, the way a trap catches it.
void SetPendingError(RuntimeState& state, const std::exception& error);

// Logs a caught error: `message` with source "kvoMusic", the error's line and
// text appended. A line that cannot be written (no host object) is skipped;
// the error is no longer pending afterwards.
void LogError(RuntimeState& state, std::string_view message, const std::exception& error) noexcept;

// Runs one trapped step: when it throws, the error becomes pending, the text
// that `message` gives at that moment (it may read the pending error) is
// logged as LogError logs, and the caller goes on. Returns false when the
// step failed.
bool TrapWith(RuntimeState& state, FunctionRef<std::string()> message, FunctionRef<void()> step) noexcept;

// TrapWith with the fixed message `name`.
bool TrapAndLog(RuntimeState& state, std::string_view name, FunctionRef<void()> step) noexcept;

// Runs a statement whose failure is skipped silently.
void SkipOnError(FunctionRef<void()> statement) noexcept;

// A query value of a web request; the empty text when the request lacks it.
std::string QueryItem(const host::WebRequest& request, std::string_view name);

}  // namespace kvo::runtime
