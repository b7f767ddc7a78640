#pragma once

// The names this computer is known by, for the site's rule of whom it
// answers without a login (site_trust.h).

#include <string>
#include <string_view>
#include <vector>

#include "common/function_ref.h"

namespace kvo::host {

// The names a hosts file (as /etc/hosts is written: an address, then its
// names, "#" a comment) gives the addresses of `is_own`, in small letters
// without a final dot, in the file's order.
std::vector<std::string> NamesInHostsFile(std::string_view text, FunctionRef<bool(std::string_view)> is_own);

// The names of this computer, in small letters without a final dot, each
// once: its host name (gethostname), also without its domain and in the
// house's own mDNS one (NAME.local); the canonical name and the aliases the
// resolver gives for the host name; the names /etc/hosts gives a loopback
// address or an address of one of the computer's interfaces. Read once at
// the host's start: a lookup may take the resolver's time.
std::vector<std::string> NamesOfThisComputer();

// Adds `name` to `names` in small letters without a final dot, unless it is
// empty or there already.
void AddName(std::vector<std::string>& names, std::string_view name);

}  // namespace kvo::host
