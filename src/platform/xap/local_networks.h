#pragma once

#include <cstdint>

namespace kvo::xap {

// True when an IPv4 address (host byte order) is on one of this computer's
// own networks: a loopback address, or inside the network of one of its
// IPv4 interfaces. The interface list is read again when an address is not
// found, so a network that came up later is seen.
bool IsOnLocalNetwork(std::uint32_t address);

}  // namespace kvo::xap
