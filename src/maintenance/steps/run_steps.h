#pragma once

// The program's step table: the function each step of a run calls, from the
// phases and modes that do the work. It sits above all of them and hands the
// table to the run (LibraryForm), which knows the steps only by their rows.

#include "maintenance/run/steps.h"

namespace kvo::maintenance {

// The program's steps, one row per Step in that order.
StepTable RunSteps() noexcept;

}  // namespace kvo::maintenance
