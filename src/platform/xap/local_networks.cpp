/*
 * Checks an IPv4 address against a cached list of the computer's interface networks, which is read
 * again after a miss and shared by callers under a mutex.
 */
#include "platform/xap/local_networks.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kvo::xap {
namespace {

struct Network {
  std::uint32_t address;
  std::uint32_t mask;
};

std::vector<Network> ReadNetworks() {
  std::vector<Network> networks;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return networks;
  const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const auto* mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
    // Stored in host byte order, as the address to test arrives, so that the masks in Contains
    // line up.
    networks.push_back({ntohl(address->sin_addr.s_addr), ntohl(mask->sin_addr.s_addr)});
  }
  return networks;
}

bool Contains(const std::vector<Network>& networks, std::uint32_t address) {
  for (const Network& network : networks) {
    if ((address & network.mask) == (network.address & network.mask)) return true;
  }
  return false;
}

}  // namespace

bool IsOnLocalNetwork(std::uint32_t address) {
  if ((address >> 24) == 127) return true;
  static std::mutex guard;
  static std::vector<Network> networks = ReadNetworks();
  const std::lock_guard lock(guard);
  if (Contains(networks, address)) return true;
  // A miss costs a fresh interface scan; a network that went away stays in the cache until then.
  networks = ReadNetworks();
  return Contains(networks, address);
}

}  // namespace kvo::xap
