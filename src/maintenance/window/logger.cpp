/*
 * Sends each message to the host log, or to stderr when that fails, then to the window, and then
 * lets a recorded Abort press take effect. LogFailure sits on top of LogMessage: it picks the
 * wording, and after logging it ends the run if the database can no longer be written.
 * ErrorTrap::Report feeds it the failures of numbered statements.
 */
#include "maintenance/window/logger.h"

#include <sqlite3.h>

#include <cstdio>

#include "common/trap.h"
#include "maintenance/window/abort_flag.h"
#include "maintenance/window/progress_display.h"
#include "platform/db/db_error.h"
#include "platform/host/host_application.h"

namespace kvo::maintenance {

void Logger::LogMessage(std::string_view source, std::string_view message, const std::optional<PendingError>& error) {
  std::string line(message);
  if (error) line += " Line " + std::to_string(error->line) + " " + error->description;
  if (error_count_++ == 0) first_error_ = line;
  last_error_ = line;
  WriteHostLog(source, line);
  display_.SetError(std::string(message));
  LetPendingEventsRun();
}

void Logger::LogFailure(std::string_view message, int line, const std::exception& cause) {
  if (const std::optional<std::string> fault = FaultText(cause)) {
    LogMessage("kvoMusic", *fault);
  } else {
    LogMessage("kvoMusic", message, PendingError{line, cause.what()});
  }
  // Checked after logging, because the exception's text quotes last_error_, which LogMessage has
  // just set.
  if (LeavesDatabaseUnwritable(cause)) {
    throw RunStopped("the run stopped: " + last_error_);
  }
}

void Logger::LogNote(std::string_view source, std::string_view message) {
  WriteHostLog(source, message);
  display_.SetNote(std::string(message));
  LetPendingEventsRun();
}

void Logger::WriteHostLog(std::string_view source, std::string_view line) {
  bool written = false;
  if (host_ != nullptr) {
    RunTrapped(
        [&] {
          host_->writelog(source, line);
          written = true;
        },
        [&](const std::exception& failure) {
          std::fprintf(stderr, "host log not written (%s)\n", failure.what());
          // Keeps the first failure only; later ones still go to stderr.
          if (host_log_failure_.empty()) host_log_failure_ = failure.what();
        });
  }
  // Callers (error handlers among them) expect the logger to return: a line
  // the host log cannot take goes to stderr.
  if (!written) {
    std::fprintf(stderr, "%.*s\t%.*s\n", static_cast<int>(source.size()), source.data(), static_cast<int>(line.size()),
                 line.data());
  }
}

void Logger::SetItem(std::string text, Progress progress) {
  // The display may hold back a counted item's plain line, but pending events run for each item
  // all the same.
  display_.SetItem(std::move(text), progress);
  LetPendingEventsRun();
}

void Logger::LetPendingEventsRun() { abort_.TakePendingPresses(); }

void ErrorTrap::Report(int number, const std::exception& error) {
  // Works on a copy, so that descriptions do not pile up in message_ from one report to the next.
  std::string message = message_;
  if (description_in_message_) message += error.what();
  log_.LogFailure(message, number, error);
}

bool LeavesDatabaseUnwritable(const std::exception& error) noexcept {
  const auto* failure = dynamic_cast<const db::DbError*>(&error);
  return failure != nullptr && (failure->Code() == SQLITE_READONLY || failure->Code() == SQLITE_FULL ||
                                failure->Code() == SQLITE_BUSY || failure->Code() == SQLITE_LOCKED);
}

}  // namespace kvo::maintenance
