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

// What could end the string, the script block or the attribute holding the
// script becomes an escape; other text, UTF-8 included, stays as it is.
TEST(JsStringText, LeavesNoWayOutOfTheStringTheScriptOrTheAttribute) {
  const struct {
    std::string text;
    const char* escaped;
  } cases[] = {
      {"Mot\xC3\xB6rhead 10", "Mot\xC3\xB6rhead 10"},
      {"a\"b'c", "a\\x22b\\x27c"},
      {"</script><script>x()</script>", "\\x3c/script\\x3e\\x3cscript\\x3ex()\\x3c/script\\x3e"},
      {"C:\\num\\", "C:\\\\num\\\\"},
      {"one\ntwo\r\nthree", "one\\ntwo\\r\\nthree"},
      {"&quot;", "\\x26quot;"},
      {std::string("tab\tnul\0del\x7f", 12), "tab\\x09nul\\x00del\\x7f"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", "line\\u2028para\\u2029"},
      {"\xE2\x80", "\xE2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsStringText(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace kvo
