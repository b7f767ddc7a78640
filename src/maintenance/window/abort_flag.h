#pragma once

// The Abort button of the maintenance window. The terminal's Ctrl-C (SIGINT)
// presses it: the signal handler only records the press, and the press takes
// effect (gAbort becomes true) when the run next lets pending events run, as a
// click on the window would. Single-threaded apart from the signal handler.

namespace kvo::maintenance {

class AbortFlag {
 public:
  // Installs the SIGINT handler that presses the button, and lets SIGINT
  // reach the calling thread. Idempotent.
  static void InstallSignalHandler();

  // Records a press, as the signal handler does (aAbort_Click).
  static void Press() noexcept;

  // Handles the presses recorded so far: gAbort becomes true when there was one.
  void TakePendingPresses() noexcept;

  // gAbort: false at start, only ever goes to true.
  bool IsSet() const noexcept { return set_; }
  void Set() noexcept { set_ = true; }

  // Forgets the presses recorded so far: a run's end forgets those it had
  // (tests run several runs in one process).
  static void ClearPendingPresses() noexcept;

 private:
  bool set_ = false;
};

}  // namespace kvo::maintenance
