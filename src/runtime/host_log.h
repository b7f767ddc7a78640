#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::host {
class WebRequest;
}

namespace kvo::runtime {

// Writes one host log line. When an error is pending, " Line ", its line
// number, a blank and its description are appended, and the error is cleared.
// Throws when there is no host object (the caller is then past shutdown).
void hsWriteLog(RuntimeState& state, std::string_view source, std::string_view message);

// A trace line with source "kvoMusic Debug", written only while debugMode is on.
void DebugLog(RuntimeState& state, std::string_view message);

// Records `error` as the pending error, the way a trap catches it.
void SetPendingError(RuntimeState& state, const std::exception& error);

// Runs one trapped step: when it throws, the error is logged with source
// "kvoMusic" and `name` as the message (plus the error's line and text), and
// the caller goes on. Returns false when the step failed.
bool TrapAndLog(RuntimeState& state, std::string_view name, const std::function<void()>& step) noexcept;

// Runs a statement whose failure is skipped silently.
void SkipOnError(const std::function<void()>& statement) noexcept;

// A query value of a web request; the empty text when the request lacks it.
std::string QueryItem(const host::WebRequest& request, std::string_view name);

}  // namespace kvo::runtime
