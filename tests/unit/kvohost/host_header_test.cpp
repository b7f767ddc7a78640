// A Host header is a name (a DNS name, an IPv4 address or an IPv6 address
// in brackets) and an optional port of digits, and nothing else.

#include <gtest/gtest.h>

#include <string>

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

// An address as the site compares it and as it writes it in a URL: an IPv4
// address mapped into IPv6 is the IPv4 one, an IPv6 address is bracketed.
TEST(HostHeaderTest, AddressesAsComparedAndAsWrittenInAUrl) {
  const struct {
    std::string address;
    std::string plain;
    std::string url_host;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", "127.0.0.1"},
      {"::ffff:192.0.2.1", "192.0.2.1", "192.0.2.1"},
      {"::FFFF:10.77.0.1", "10.77.0.1", "10.77.0.1"},
      {"::ffff:c000:201", "::ffff:c000:201", "[::ffff:c000:201]"},
      {"::1", "::1", "[::1]"},
      {"fe80::1", "fe80::1", "[fe80::1]"},
      {"kvo-house.lan", "kvo-house.lan", "kvo-house.lan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainAddress(c.address), c.plain) << c.address;
    EXPECT_EQ(UrlHost(PlainAddress(c.address)), c.url_host) << c.address;
  }
}

}  // namespace
}  // namespace kvo::host
