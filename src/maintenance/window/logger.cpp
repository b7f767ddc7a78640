#include "maintenance/window/logger.h"

#include <cstdio>

#include "common/trap.h"
#include "maintenance/window/abort_flag.h"
#include "maintenance/window/progress_display.h"
#include "platform/host/host_application.h"

namespace kvo::maintenance {

void Logger::LogMessage(std::string_view source, std::string_view message, const std::optional<PendingError>& error) {
  std::string line(message);
  if (error) line += " Line " + std::to_string(error->line) + " " + error->description;
  WriteHostLog(source, line);
  display_.SetError(std::string(message));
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
        [](const std::exception& failure) { std::fprintf(stderr, "host log not written (%s)\n", failure.what()); });
  }
  // Callers (error handlers among them) expect the logger to return: a line
  // the host log cannot take goes to stderr.
  if (!written) {
    std::fprintf(stderr, "%.*s\t%.*s\n", static_cast<int>(source.size()), source.data(), static_cast<int>(line.size()),
                 line.data());
  }
}

void Logger::SetItem(std::string text) {
  display_.SetItem(std::move(text));
  LetPendingEventsRun();
}

void Logger::LetPendingEventsRun() { abort_.TakePendingPresses(); }

void ErrorTrap::Report(int number, std::string_view description) {
  std::string message = message_;
  if (description_in_message_) message += description;
  log_.LogMessage("kvoMusic", message, PendingError{number, std::string(description)});
}

}  // namespace kvo::maintenance
