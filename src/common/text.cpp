/*
 * Compares, trims, splits, joins and replaces text, and escapes it for URLs, HTML and script
 * strings. The functions keep no state between calls and go by bytes, with letter case folded for
 * ASCII. Splitting and replacing share one search, which needs a text that is not empty to look
 * for. The replacing and escaping loops mostly copy untouched stretches in one piece, so the
 * stretch after the last hit has to be added once the loop ends.
 */
#include "common/text.h"

#include <algorithm>

namespace kvo {

std::string ToLowerAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), LowerAscii);
  return result;
}

std::string ToUpperAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), UpperAscii);
  return result;
}

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Bytes alike are the common case: letter case is looked at only where they differ.
    if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The size is checked first, so that both sides compared have the prefix's length; an empty prefix
// fits any text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The result is a view into the caller's text, which must outlive it. Only spaces and tabs go: a
// "\r" or "\n" at the end stays, and shields blanks before it.
std::string_view Trim(std::string_view text) noexcept {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

// Where `needle` (not empty) next stands in `text` from `from`: a needle of
// one character is looked for as that character (one memchr, where the
// library's text search also compares at each hit).
std::size_t FindFrom(std::string_view text, std::string_view needle, std::size_t from) noexcept {
  return needle.size() == 1 ? text.find(needle.front(), from) : text.find(needle, from);
}

}  // namespace

// Empty fields are kept: "a,,b" split at "," gives "a", "" and "b", and an empty text gives one
// empty field, so the list is never empty.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  // An empty separator would be found again at the same place without end.
  if (separator.empty()) {
    parts.emplace_back(text);
    return parts;
  }
  // Fields counted first: one allocation for the list.
  std::size_t fields = 1;
  for (std::size_t at = FindFrom(text, separator, 0); at != std::string_view::npos;
       at = FindFrom(text, separator, at + separator.size())) {
    ++fields;
  }
  parts.reserve(fields);
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = FindFrom(text, separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) result += separator;
    result += parts[i];
  }
  return result;
}

// The search goes on behind each match in the source, so what `to` put in is not replaced again:
// "aaa" with "aa" turned into "b" gives "ba".
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = FindFrom(text, from, start);
    if (at == std::string_view::npos) break;
    result.append(text.substr(start, at - start));
    result.append(to);
    start = at + from.size();
  }
  result.append(text.substr(start));
  return result;
}

namespace {

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes once, and keeps a "%" that two hex digits do not follow: "%2541" gives "%41", and
// "5%zz%41" gives "5%zzA". A "+" stays a "+".
std::string PercentDecode(std::string_view text) {
  std::size_t at = text.find('%');
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;  // text before this is in `out`
  for (; at != std::string_view::npos; at = text.find('%', at + 1)) {
    // With fewer than two characters left, no later "%" can be complete either; the rest is copied
    // below.
    if (at + 2 >= text.size()) break;
    const int high = HexDigit(text[at + 1]);
    const int low = HexDigit(text[at + 2]);
    // `copied` stays where it is, so the kept "%" goes out with the next stretch.
    if (high < 0 || low < 0) continue;
    out.append(text.substr(copied, at - copied));
    out += static_cast<char>(high * 16 + low);
    copied = at + 3;
    at += 2;
  }
  out.append(text.substr(copied));
  return out;
}

std::string UrlEncode(std::string_view text, std::string_view also_kept) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, since a negative char shifted right would index before the start of kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || also_kept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

// One pass over the source, so the "&" of an escape just added is left alone; text escaped before
// is escaped again, "&lt;" becoming "&amp;lt;".
std::string HtmlEscape(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;  // text before this is in `result`
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char* escape = nullptr;
    switch (text[at]) {
      case '&': escape = "&amp;"; break;
      case '<': escape = "&lt;"; break;
      case '>': escape = "&gt;"; break;
      case '"': escape = "&quot;"; break;
      case '\'': escape = "&#39;"; break;
      default: continue;
    }
    result.append(text.substr(copied, at - copied));
    result += escape;
    copied = at + 1;
  }
  result.append(text.substr(copied));
  return result;
}

namespace {

// Whether JsStringText keeps the byte as it is.
constexpr bool IsPlainScriptByte(unsigned char byte) noexcept {
  // Quotes and backslashes would end or change a script string, and "<", ">" and "&" could be read
  // as markup in a page around it. 0xE2 is held back only because U+2028 and U+2029 begin with it
  // in UTF-8.
  return byte >= 0x20 && byte != 0x7F && byte != '\\' && byte != '"' && byte != '\'' && byte != '<' && byte != '>' &&
         byte != '&' && byte != 0xE2;
}

}  // namespace

// Adds no quotes around the result: it's gives it\x27s.
std::string JsStringText(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 16);
  std::size_t i = 0;
  while (i < text.size()) {
    // The run of bytes kept as they are, in one piece.
    const std::size_t run = i;
    while (i < text.size() && IsPlainScriptByte(static_cast<unsigned char>(text[i]))) ++i;
    result.append(text.substr(run, i - run));
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\') {
      result += "\\\\";
    } else if (byte == '\n') {
      result += "\\n";
    } else if (byte == '\r') {
      result += "\\r";
    } else if (byte == 0xE2) {
      if (i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
        // U+2028 and U+2029 end a line in older scripts.
        result += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
        i += 2;
      } else {
        // Some other character: its remaining bytes are plain and follow with the next run, so "€"
        // (E2 82 AC) comes out unchanged.
        result += text[i];
      }
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      result += "\\x";
      result += kHex[byte >> 4];
      result += kHex[byte & 0x0F];
    }
    ++i;
  }
  return result;
}

// Texts that differ only in letter case are equivalent, so "ABC" and "abc" are one key in an
// ordered container. Where one text begins the other, the shorter comes first.
bool LessNoCase::operator()(std::string_view a, std::string_view b) const noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const char x = LowerAscii(a[i]);
    const char y = LowerAscii(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace kvo
