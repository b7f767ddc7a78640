#pragma once

#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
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

// The identity of the process `pid` while it runs (not once it has ended,
// collected or not); nothing else. Any thread.
std::optional<ProcessIdentity> IdentityOf(pid_t pid) noexcept;

// True while the process identified runs (it has not ended, and its id was
// not given to a later one). Any thread.
bool StillRuns(const ProcessIdentity& process) noexcept;

// The identity of this boot of the computer (the kernel's boot id): a
// process identity kept from another boot names no process of this one.
// Empty when it cannot be read. Any thread.
std::string BootId();

}  // namespace kvo::process
