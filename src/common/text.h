#pragma once

// Small text helpers shared by every program. Letter case is folded for ASCII
// letters only, as the settings store and the database compare names.

#include <string>
#include <string_view>
#include <vector>

namespace kvo {

constexpr char LowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char UpperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b) noexcept;
bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept;

// Removes blanks (spaces and tabs) at both ends.
std::string_view Trim(std::string_view text) noexcept;

// Splits at every occurrence of the separator; an empty text gives one empty field.
std::vector<std::string> Split(std::string_view text, std::string_view separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

// Replaces every occurrence of `from` by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Decodes every "%" followed by two hexadecimal digits into that byte; a "%"
// without two digits after it is kept as it stands.
std::string PercentDecode(std::string_view text);

// Percent-escapes every byte but letters, digits, "-_.~" and those of
// `also_kept` (a query value or one segment of a URL path).
std::string UrlEncode(std::string_view text, std::string_view also_kept = {});

// Escapes & < > " and ' as character references, for outside text shown in a page.
std::string HtmlEscape(std::string_view text);

// Text for the inside of a JavaScript string literal between either quote:
// the backslash, both quotes, line breaks (also U+2028 and U+2029) and the
// other control characters become escapes, and so do < > &, so that the text
// can end neither the string, nor the script block, nor an HTML attribute
// that holds the script.
std::string JsStringText(std::string_view text);

// Case-insensitive ordering for maps keyed by names.
struct LessNoCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

}  // namespace kvo
