#pragma once

// LogMessage, the maintenance program's one logger: a host log line (with
// " Line N description" appended while an error is pending), the message in
// the window's "Errors" box, then pending events run (the Abort button's
// press takes effect there). Every procedure traps its own errors with an
// ErrorTrap (the program's numbered statements on the one trap of
// common/trap.h) and reports them here. Single-threaded.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "common/trap.h"

namespace kvo::host {
class HostApplication;
}

namespace kvo::maintenance {

class AbortFlag;
class ProgressDisplay;

// A failure a handler is reporting: the number of the failing statement and
// the error's text.
struct PendingError {
  int line = 0;
  std::string description;
};

// Thrown where the run must stop at once rather than go on with the next
// statement (an own album identifier cannot be handed out). Error traps pass
// it on; the run ends with its text as the reason.
class RunStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Logger {
 public:
  // `host` may be null (no host log): lines then go to stderr.
  Logger(host::HostApplication* host, ProgressDisplay& display, AbortFlag& abort)
      : host_(host), display_(display), abort_(abort) {}

  void LogMessage(std::string_view source, std::string_view message, const std::optional<PendingError>& error = {});

  // One host log line, without the window and without an error suffix.
  void WriteHostLog(std::string_view source, std::string_view message);

  // The item line: set its text, then let pending events run.
  void SetItem(std::string text);

  // Lets the window's pending events run: a recorded Abort press takes effect.
  void LetPendingEventsRun();

  void SetHost(host::HostApplication* host) noexcept { host_ = host; }
  ProgressDisplay& Display() noexcept { return display_; }
  AbortFlag& Abort() noexcept { return abort_; }

 private:
  host::HostApplication* host_;
  ProgressDisplay& display_;
  AbortFlag& abort_;
};

// The handler of one procedure. Statements are numbered 10, 20, 30 ... in
// source order; a failing statement is logged with the procedure's message
// (source "kvoMusic") and the statement's number.
class ErrorTrap {
 public:
  ErrorTrap(Logger& log, std::string message) : log_(log), message_(std::move(message)) {}

  // Runs one statement; when it fails, logs and goes on (the next statement runs).
  template <class Statement>
  void Line(int number, Statement&& statement) {
    RunTrapped<RunStopped>(std::forward<Statement>(statement),
                           [&](const std::exception& error) { Report(number, error.what()); });
  }

  // Runs a statement that yields a value; when it fails, logs and returns `fallback`.
  template <class Statement, class T>
  auto Value(int number, Statement&& statement, T fallback) -> T {
    T result = std::move(fallback);
    Line(number, [&] { result = std::forward<Statement>(statement)(); });
    return result;
  }

  // Logs a failure of statement `number`.
  void Report(int number, std::string_view description);

  // Adds the error's text right after the message, as some handlers do
  // ("ReadID3 Management" followed directly by the description).
  void SetDescriptionInMessage(bool on) noexcept { description_in_message_ = on; }

 private:
  Logger& log_;
  std::string message_;
  bool description_in_message_ = false;
};

// Runs a procedure whose handler leaves it: the statements call `At(n)` before
// each numbered statement; a failure is logged with the last number set and
// the procedure is left. Returns false when it was left on an error.
class LeavingTrap {
 public:
  LeavingTrap(Logger& log, std::string message) : log_(log), message_(std::move(message)) {}
  void At(int number) noexcept { line_ = number; }

  template <class Body>
  bool Run(Body&& body) {
    bool ok = true;
    RunTrapped<RunStopped>(std::forward<Body>(body), [&](const std::exception& error) {
      ok = false;
      log_.LogMessage("kvoMusic", message_, PendingError{line_, error.what()});
    });
    return ok;
  }

 private:
  Logger& log_;
  std::string message_;
  int line_ = 0;
};

}  // namespace kvo::maintenance
