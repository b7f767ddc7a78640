/*
 * Parses an address to its bytes and writes it back, so that different spellings become one text;
 * the loopback test then works on that text alone.
 */
#include "kvohost/http/canonical_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace kvo::host {

std::string CanonicalAddress(std::string_view address) {
  // inet_pton needs a NUL-terminated string, which a view does not promise.
  const std::string text(address.substr(0, address.find('%')));  // an IPv6 address's zone
  std::array<unsigned char, 16> bytes{};
  std::array<char, INET6_ADDRSTRLEN> written{};
  const auto write = [&](int family, const unsigned char* from) {
    return ::inet_ntop(family, from, written.data(), written.size()) != nullptr ? std::string(written.data())
                                                                                : std::string();
  };
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return write(AF_INET, bytes.data());
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return {};
  // Ten zero bytes and two of 0xFF mark a mapped IPv4 address, held in the last four.
  const bool mapped = std::all_of(bytes.begin(), bytes.begin() + 10, [](unsigned char b) { return b == 0; }) &&
                      bytes[10] == 0xFF && bytes[11] == 0xFF;
  return mapped ? write(AF_INET, bytes.data() + 12) : write(AF_INET6, bytes.data());
}

bool IsLoopbackAddress(std::string_view address) {
  const std::string canonical = CanonicalAddress(address);
  // A name such as "127.example" has an empty canonical form, so the prefix cannot match it.
  return canonical == "::1" || canonical.starts_with("127.");
}

}  // namespace kvo::host
