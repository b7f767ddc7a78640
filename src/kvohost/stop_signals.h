#pragma once

// SIGINT (a terminal's Ctrl-C) and SIGTERM, taken at once wherever the host
// thread is: a flag any thread may read, so that a wait of the plug-in that
// must not outlast a stop (a user-script hook it waits for) ends as the
// signal comes, and a descriptor the host loop watches, readable once a stop
// signal came, on which the loop shuts the plug-ins down. One at a time in a
// process; the handlers in place before are put back when it goes.

namespace kvo::host {

class StopSignals {
 public:
  // Installs the handlers. Throws std::system_error when it cannot.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a stop signal came (stays readable).
  int Descriptor() const noexcept;
  // A stop signal came. Any thread, also while no StopSignals exists.
  static bool Asked() noexcept;
};

}  // namespace kvo::host
