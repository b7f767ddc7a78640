#pragma once

// A copy of the run's step table in which a test replaces steps by name. The
// run takes a view of the rows: replace them before the run starts, and keep
// the copy alive while it runs.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/phase_state/phase_state.h"
#include "maintenance/steps/run_steps.h"

namespace kvo::maintenance::testing {

class TestSteps {
 public:
  TestSteps() : rows_(RunSteps().begin(), RunSteps().end()) {}

  // Replaces the function of the step of that name.
  void Replace(std::string_view name, StepFunction run) {
    const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const StepRow& r) { return r.name == name; });
    if (row == rows_.end()) throw std::invalid_argument("no step " + std::string(name));
    row->run = std::move(run);
  }

  // Every step that runs a function, but the named ones, does nothing.
  void OnlyRun(const std::vector<std::string>& names) {
    for (StepRow& row : rows_) {
      if (row.run && std::find(names.begin(), names.end(), row.name) == names.end()) row.run = [](LibraryForm&, PhaseState&) {};
    }
  }

  // Every step that runs a function appends its name to `calls` instead.
  void Record(std::vector<std::string>& calls) {
    for (StepRow& row : rows_) {
      if (row.run) row.run = [&calls, name = std::string(row.name)](LibraryForm&, PhaseState&) { calls.push_back(name); };
    }
  }

  StepTable Table() const noexcept { return rows_; }

 private:
  std::vector<StepRow> rows_;
};

}  // namespace kvo::maintenance::testing
