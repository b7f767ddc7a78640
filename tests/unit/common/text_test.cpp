#include "common/text.h"

#include <gtest/gtest.h>

namespace kvo {
namespace {

TEST(UrlEncode, EscapesAllButUnreservedAndWhatTheCallerKeeps) {
  const struct {
    const char* text;
    const char* also_kept;
    const char* encoded;
  } cases[] = {
      {"a b&c/é", "", "a%20b%26c%2F%C3%A9"},
      {"Az09-_.~", "", "Az09-_.~"},
      {"Fly's+Way", "", "Fly%27s%2BWay"},
      {"Fly's+Way", "+", "Fly%27s+Way"},
      {"a=b&c", "=&", "a=b&c"},
      {"", "+", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.text, c.also_kept), c.encoded) << c.text;
  EXPECT_EQ(UrlEncode(std::string_view("\0\x7f", 2)), "%00%7F");
}

}  // namespace
}  // namespace kvo
