#pragma once

#include <string>
#include <string_view>

namespace kvo::host {

// An address written the one way the site compares it: as inet_ntop writes
// it, an IPv4 address mapped into IPv6 as the IPv4 one ("::ffff:192.0.2.1",
// "::FFFF:c000:201" and "0:0:0:0:0:ffff:192.0.2.1" are all "192.0.2.1"),
// without an IPv6 zone; empty for what is no address (a name).
std::string CanonicalAddress(std::string_view address);

// True for an address of the loopback network (127.0.0.0/8, ::1, and
// 127.x.x.x mapped into IPv6), in any of its spellings.
bool IsLoopbackAddress(std::string_view address);

}  // namespace kvo::host
