/*
 * Folds a run of equal failures into one logged line and a count. Trap runs the step and hands an
 * exception to Failed, which logs or counts it; a success writes the open count and removes the
 * entry, so the next failure is logged as new.
 */
#include "players/repeated_failures.h"

#include <stdexcept>

#include "players/player_log.h"

namespace kvo {

RepeatedFailures::~RepeatedFailures() {
  for (const auto& [step_name, failing] : failing_) WriteCount(failing);
}

void RepeatedFailures::Trap(std::string_view step_name, const std::string& message, FunctionRef<void()> step) noexcept {
  try {
    step();
  } catch (const std::exception& error) {
    Failed(step_name, message, error);
    return;
  } catch (...) {
    Failed(step_name, message, std::runtime_error("unknown error"));
    return;
  }
  const auto found = failing_.find(step_name);
  if (found == failing_.end()) return;
  WriteCount(found->second);
  failing_.erase(found);
}

void RepeatedFailures::Failed(std::string_view step_name, const std::string& message,
                              const std::exception& error) noexcept {
  try {
    auto found = failing_.find(step_name);
    // Equal means the same message and the same what() text: five such failures in a row log the
    // first and leave `more` at 4.
    if (found != failing_.end() && found->second.message == message && found->second.why == error.what()) {
      ++found->second.more;
      return;
    }
    if (found == failing_.end()) {
      found = failing_.emplace(std::string(step_name), Failing{}).first;
    } else {
      // The old failure's count must go out before its entry is overwritten below.
      WriteCount(found->second);
    }
    found->second = Failing{message, error.what(), 0};
    log_.LogError(message, error);
  } catch (...) {
    // No memory for the line: it is lost.
  }
}

void RepeatedFailures::WriteCount(const Failing& failing) noexcept {
  // A failure that came once already has its line.
  if (failing.more == 0) return;
  try {
    log_.WriteLog("kvoMusic", failing.message + " repeated " + std::to_string(failing.more) + " more times");
  } catch (...) {
    // No memory for the line: its count is lost.
  }
}

}  // namespace kvo
