// A Host header is a name (a DNS name, an IPv4 address or an IPv6 address
// in brackets) and an optional port of digits, and nothing else.

#include <gtest/gtest.h>

#include <string>

#include "kvohost/http/canonical_address.h"
#include "kvohost/http/http_message.h"

namespace kvo::host {
namespace {

TEST(HostHeaderTest, ANameAndAPortOfDigitsAndNothingElse) {
  const struct {
    std::string value;
    bool good;
    std::string name;
    std::string port;
  } cases[] = {
      {"localhost", true, "localhost", ""},
      {"LocalHost:8080", true, "localhost", "8080"},
      {"kvo-house.home.arpa.:80", true, "kvo-house.home.arpa", "80"},
      {"10.77.0.1:8080", true, "10.77.0.1", "8080"},
      {"[::1]:8080", true, "::1", "8080"},
      {"[FE80::1]", true, "fe80::1", ""},
      {"my_house.lan", true, "my_house.lan", ""},
      {"localhost:80@evil.example", false, "", ""},
      {"localhost:evil.example", false, "", ""},
      {"[::1]evil.example", false, "", ""},
      {"[::1]:80:81", false, "", ""},
      {"[evil.example]", false, "", ""},
      {"[::1", false, "", ""},
      {" localhost", false, "", ""},
      {"localhost ", false, "", ""},
      {"local host", false, "", ""},
      {"user@localhost", false, "", ""},
      {"localhost:", false, "", ""},
      {"localhost:123456", false, "", ""},
      {"localhost:65535", true, "localhost", "65535"},
      {"localhost:08080", true, "localhost", "08080"},
      {"localhost:65536", false, "", ""},  // no such port: a second reader could take it modulo 65536
      {"localhost:99999", false, "", ""},
      {":8080", false, "", ""},
      {"", false, "", ""},
      {".", false, "", ""},
      {"a..b", false, "", ""},
      {"localhost/evil", false, "", ""},
      {"localhost%2e", false, "", ""},
  };
  for (const auto& c : cases) {
    const std::optional<HostHeader> host = ParseHostHeader(c.value);
    ASSERT_EQ(host.has_value(), c.good) << "\"" << c.value << "\"";
    if (!host) continue;
    EXPECT_EQ(host->name, c.name) << c.value;
    EXPECT_EQ(host->port, c.port) << c.value;
  }
}

// An address as the site compares it and as it writes it in a URL: every
// spelling of an IPv4 address mapped into IPv6 is the IPv4 one, an IPv6
// address is bracketed; a name is no address.
TEST(HostHeaderTest, AddressesAsComparedAndAsWrittenInAUrl) {
  const struct {
    std::string address;
    std::string canonical;
    bool loopback;
  } cases[] = {
      {"192.0.2.1", "192.0.2.1", false},
      {"::ffff:192.0.2.1", "192.0.2.1", false},
      {"::FFFF:192.0.2.1", "192.0.2.1", false},
      {"::ffff:c000:201", "192.0.2.1", false},
      {"::FFFF:C000:0201", "192.0.2.1", false},
      {"0:0:0:0:0:ffff:192.0.2.1", "192.0.2.1", false},
      {"0000:0000:0000:0000:0000:ffff:c000:0201", "192.0.2.1", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.1.2.3", "127.1.2.3", true},
      {"::ffff:127.0.0.1", "127.0.0.1", true},
      {"::ffff:7f00:1", "127.0.0.1", true},
      {"::1", "::1", true},
      {"0:0:0:0:0:0:0:1", "::1", true},
      {"::1%lo", "::1", true},
      {"FE80::1%eth0", "fe80::1", false},
      {"::", "::", false},
      {"kvo-house.lan", "", false},
      {"[::1]", "", false},
      {"127.0.0.1.example", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalAddress(c.address), c.canonical) << c.address;
    EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;
  }
  EXPECT_EQ(UrlHost(CanonicalAddress("::FFFF:C000:0201")), "192.0.2.1");
  EXPECT_EQ(UrlHost(CanonicalAddress("FE80::1")), "[fe80::1]");
}

}  // namespace
}  // namespace kvo::host
