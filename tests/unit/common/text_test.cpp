#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {"5 \xE2\x82\xAC\xE2", "5 \xE2\x82\xAC\xE2"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsStringText(c.text), c.escaped) << c.text;
}

TEST(PercentDecode, DecodesTwoHexDigitsAndKeepsAnyOtherPercent) {
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"", ""},
      {"plain+text", "plain+text"},
      {"%41%62c", "Abc"},
      {"a%2fb%2F", "a/b/"},
      {"%%41", "%A"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g%41", "%zz%4gA"},
      {"%e2%82%ac", "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.text), c.decoded) << c.text;
  EXPECT_EQ(PercentDecode("%00x"), std::string("\0x", 2));
}

TEST(HtmlEscape, EscapesTheFiveMarkupCharactersOnly) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"", ""},
      {"Mot\xC3\xB6rhead", "Mot\xC3\xB6rhead"},
      {"<a href=\"x\">Tom & Jerry's</a>", "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;"},
      {"&", "&amp;"},
      {"''", "&#39;&#39;"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.text), c.escaped) << c.text;
}

// Letter case is folded for ASCII letters only; the order is that of the
// folded bytes, a shorter text first where one begins the other.
TEST(NoCase, EqualsAndOrdersWithoutAsciiCase) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
    bool less;
  } cases[] = {
      {"kvoMusic.ini", "KVOMUSIC.INI", true, false},
      {"", "", true, false},
      {"abc", "abd", false, true},
      {"ABC", "abd", false, true},
      {"abd", "ABC", false, false},
      {"ab", "abc", false, true},
      {"[", "A", false, true},  // folded, "A" is "a", which comes after "["
      {"\xC3\xA9", "\xC3\x89", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(LessNoCase()(c.a, c.b), c.less) << c.a << " " << c.b;
  }
}

// One-character separators are looked for as characters, longer ones as
// text: both split and replace alike at the ends, between separators side
// by side, and at a NUL.
TEST(SplitAndReplaceAll, OneCharacterAndLongerSeparators) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    std::string separator;
    std::vector<std::string> parts;
  } splits[] = {
      {"", "~", {""}},
      {"a~b~~c", "~", {"a", "b", "", "c"}},
      {"~a~", "~", {"", "a", ""}},
      {"a\0b\0"s, "\0"s, {"a", "b", ""}},
      {"a, b,,c, ", ", ", {"a", "b,,c", ""}},
      {"aaaa", "aa", {"", "", ""}},
      {"abc", "abcd", {"abc"}},
      {"abc", "", {"abc"}},
  };
  for (const auto& c : splits) {
    EXPECT_EQ(Split(c.text, c.separator), c.parts) << c.text << " by " << c.separator;
    // ReplaceAll with the separator gone gives the parts joined.
    std::string joined;
    for (const std::string& part : c.parts) joined += part;
    if (!c.separator.empty()) {
      EXPECT_EQ(ReplaceAll(c.text, c.separator, ""), joined) << c.text;
    }
  }
  EXPECT_EQ(ReplaceAll("it's^s", "^", "'"), "it's's");
  EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
}

}  // namespace
}  // namespace kvo
