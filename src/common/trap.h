#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace kvo {

// Runs one independently trapped step: whatever it throws is handed to
// `report` (with the error's text) and does not propagate, so the caller goes
// on with its next step. Errors of the types `Passed` are not trapped: they
// go on to the caller (a run that must stop at once). Without such types, and
// with a `report` that does not throw, it never throws.
template <class... Passed, class Step, class Report>
void RunTrapped(Step&& step, Report&& report) noexcept(sizeof...(Passed) == 0) {
  try {
    std::forward<Step>(step)();
  } catch (const std::exception& error) {
    if constexpr (sizeof...(Passed) > 0) {
      if (((dynamic_cast<const Passed*>(&error) != nullptr) || ...)) throw;
    }
    report(error);
  } catch (...) {
    report(std::runtime_error("unknown error"));
  }
}

}  // namespace kvo
