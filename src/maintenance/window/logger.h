#pragma once

// LogMessage, the maintenance program's one logger: a host log line (with
// " Line N description" appended while an error is pending), the message in
// the window's "Errors" box, then pending events run (the Abort button's
// press takes effect there). Every procedure traps its own errors with an
// ErrorTrap (the program's numbered statements on the one trap of
// common/trap.h) and reports them here.
//
// Messages are of two kinds. An error says the run could not do part of its
// work (a statement failed, a folder could not be read, a file was not
// taken): it is counted, so that a run that logged one ends with a status of
// its own. A note says what the run did or found (a cover added, a playlist
// entry renumbered): it goes to the host log too, and the window shows it as
// a note, not under "Errors". A database error after which nothing more can
// be written (the file is read-only, its disk is full, or another program
// holds it locked) stops the run: once logged, it is thrown on as
// RunStopped. A failure a handler traps that is a fault of the house the
// user can mend (fault_text.h: a setting, a file or folder, the database) is
// logged by what it names and what to do, without the procedure's message
// and statement number. Single-threaded.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "common/trap.h"
#include "maintenance/window/fault_text.h"
#include "maintenance/window/progress_display.h"

namespace kvo::host {
class HostApplication;
}

namespace kvo::maintenance {

class AbortFlag;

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

  // An error: logged, shown under "Errors" and counted.
  void LogMessage(std::string_view source, std::string_view message, const std::optional<PendingError>& error = {});

  // A failure a handler traps: a fault of the house by its own text
  // (FaultText), any other as LogMessage with the error pending. Throws
  // RunStopped after logging when `cause` leaves the database unwritable.
  void LogFailure(std::string_view message, int line, const std::exception& cause);

  // A note: logged and shown as a note; not counted.
  void LogNote(std::string_view source, std::string_view message);

  // The errors logged so far, and the first and last of them as their host log lines.
  int ErrorCount() const noexcept { return error_count_; }
  const std::string& FirstError() const noexcept { return first_error_; }
  const std::string& LastError() const noexcept { return last_error_; }

  // One host log line, without the window and without an error suffix. A
  // line the host log cannot take goes to stderr.
  void WriteHostLog(std::string_view source, std::string_view message);
  // Why the first line the host log could not take was not written; empty
  // while every line was (a run whose log was not kept says so in its status).
  const std::string& HostLogFailure() const noexcept { return host_log_failure_; }

  // The item line: set its text (and its place in a counted walk), then let pending events run.
  void SetItem(std::string text, Progress progress = {});

  // Lets the window's pending events run: a recorded Abort press takes effect.
  void LetPendingEventsRun();

  void SetHost(host::HostApplication* host) noexcept { host_ = host; }
  ProgressDisplay& Display() noexcept { return display_; }
  AbortFlag& Abort() noexcept { return abort_; }

 private:
  host::HostApplication* host_;
  ProgressDisplay& display_;
  AbortFlag& abort_;
  int error_count_ = 0;
  std::string host_log_failure_;
  std::string first_error_;
  std::string last_error_;
};

// True for a database failure after which no write can succeed: the file (or
// its folder) is read-only, its disk is full, or another program holds it
// locked beyond the time a statement waits for it.
bool LeavesDatabaseUnwritable(const std::exception& error) noexcept;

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
                           [&](const std::exception& error) { Report(number, error); });
  }

  // Runs a statement that yields a value; when it fails, logs and returns `fallback`.
  template <class Statement, class T>
  auto Value(int number, Statement&& statement, T fallback) -> T {
    T result = std::move(fallback);
    Line(number, [&] { result = std::forward<Statement>(statement)(); });
    return result;
  }

  // Logs a failure of statement `number` (Logger::LogFailure).
  void Report(int number, const std::exception& error);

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
      log_.LogFailure(message_, line_, error);
    });
    return ok;
  }

 private:
  Logger& log_;
  std::string message_;
  int line_ = 0;
};

}  // namespace kvo::maintenance
