#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <vector>

namespace kvo::process {

// A process as /proc shows it: its id, and the time it started (in clock
// ticks after the boot), which tells it from a later process given the same
// id.
struct ProcessIdentity {
  pid_t pid = -1;
  std::uint64_t start = 0;
  auto operator<=>(const ProcessIdentity&) const = default;
};

// Every process that descends from `root` (its children, theirs, and so on,
// whatever session or group each moved to), as /proc shows them now; a
// process started meanwhile may be missing. Empty when /proc cannot be read.
// Any thread.
std::vector<ProcessIdentity> Descendants(pid_t root) noexcept;

// Sends `signal` to the process while it is still the one identified (not
// a later one given its id): true when it was sent. Any thread.
bool SignalProcess(const ProcessIdentity& process, int signal) noexcept;

}  // namespace kvo::process
