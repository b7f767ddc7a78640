#pragma once

// The program's step table: the function each step of a run calls, from the
// phases and modes that do the work. It sits above all of them and hands the
// table to the run (LibraryForm), which knows the steps only by their rows.

#include <string_view>

#include "maintenance/run/steps.h"

namespace kvo::maintenance {

// The program's steps, one row per Step in that order.
StepTable RunSteps() noexcept;

// A step that logs that it is not available and changes nothing.
StepFunction NotAvailable(std::string_view name);

}  // namespace kvo::maintenance
