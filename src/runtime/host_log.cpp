/*
 * Writes host log lines and turns exceptions into them. A trap runs its step, and a caught
 * exception is stored as the pending error in the shared state; hsWriteLog then appends that error
 * to the next line and clears it. Since the pending error is shared, whichever line is written
 * next takes it.
 */
#include "runtime/host_log.h"

#include "common/trap.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "platform/host/web_request.h"

namespace kvo::runtime {

host::HostApplication& HostObject(RuntimeState& state) { return state.host.Hs(); }

void hsWriteLog(RuntimeState& state, std::string_view source, std::string_view message) {
  std::string suffix;
  if (state.pending_error.number != 0) {
    suffix = " Line " + std::to_string(state.pending_error.line) + " " + state.pending_error.description;
    // Cleared before the host is asked for, so the error does not stay pending when the write
    // throws.
    state.pending_error = {};
  }
  HostObject(state).writelog(source, std::string(message) + suffix);
}

void DebugLog(RuntimeState& state, std::string_view message) {
  if (state.settings.gDebugMode) hsWriteLog(state, kDebugSource, message);
}

void SetPendingError(RuntimeState& state, const std::exception& error) {
  state.pending_error.line = 0;
  if (const auto* vb = dynamic_cast<const VbError*>(&error)) {
    // Number 0 means that nothing is pending, so an error numbered 0 is stored as -1; otherwise
    // hsWriteLog would drop its text.
    state.pending_error.number = vb->Number() != 0 ? vb->Number() : -1;
  } else {
    state.pending_error.number = -1;
  }
  state.pending_error.description = error.what();
}

namespace {

void LogCaught(RuntimeState& state, const std::exception& error, FunctionRef<std::string()> message) noexcept {
  // Logging itself may fail (no host object): that must not lead back into a trap.
  RunTrapped(
      [&] {
        SetPendingError(state, error);
        // message() runs after the error became pending, which lets it read the error.
        hsWriteLog(state, kLogSource, message());
      },
      [](const std::exception&) {});
  // Needed when message() throws, because hsWriteLog then never ran to clear the error.
  state.pending_error = {};
}

}  // namespace

void LogError(RuntimeState& state, std::string_view message, const std::exception& error) noexcept {
  LogCaught(state, error, [&] { return std::string(message); });
}

bool TrapWith(RuntimeState& state, FunctionRef<std::string()> message, FunctionRef<void()> step) noexcept {
  bool ok = true;
  RunTrapped(step, [&](const std::exception& error) {
    ok = false;
    LogCaught(state, error, message);
  });
  return ok;
}

bool TrapAndLog(RuntimeState& state, std::string_view name, FunctionRef<void()> step) noexcept {
  return TrapWith(
      state, [&] { return std::string(name); }, step);
}

void SkipOnError(FunctionRef<void()> statement) noexcept {
  RunTrapped(statement, [](const std::exception&) {});
}

std::string QueryItem(const host::WebRequest& request, std::string_view name) { return request.QueryString(name); }

}  // namespace kvo::runtime
