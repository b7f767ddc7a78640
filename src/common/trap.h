#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace kvo {

// Runs one independently trapped step: whatever it throws is handed to
// `report` (with the error's text) and does not propagate, so the caller goes
// on with its next step. `report` itself must not throw.
template <class Step, class Report>
void RunTrapped(Step&& step, Report&& report) noexcept {
  try {
    std::forward<Step>(step)();
  } catch (const std::exception& error) {
    report(error);
  } catch (...) {
    report(std::runtime_error("unknown error"));
  }
}

}  // namespace kvo
