/*
 * Copies HTML text, keeping a short list of tags and http(s) links and turning other markup into
 * visible text. SanitizeHtml walks the input and gives each bracketed piece to AllowedTag, which
 * builds an accepted tag anew instead of copying it. Of the original tag only the name and a
 * link's address survive.
 */
#include "frames/html_sanitizer.h"

#include <array>
#include <cctype>

#include "common/text.h"

namespace kvo::frames {
namespace {

constexpr std::array<std::string_view, 12> kPlainTags = {"b", "i", "u", "em", "strong", "p",
                                                         "br", "center", "ul", "ol", "li", "font"};

bool IsPlainTag(std::string_view name) {
  for (const std::string_view tag : kPlainTags) {
    if (tag == name) return true;
  }
  return false;
}

// The allowed form of one tag's text (between "<" and ">"), or nothing.
std::string AllowedTag(std::string_view inside) {
  const std::string lower = ToLowerAscii(inside);
  std::string_view text = lower;
  const bool closing = !text.empty() && text.front() == '/';
  if (closing) text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
  const std::string name(text.substr(0, end));
  std::string_view rest = text.substr(end);
  while (!rest.empty() && (rest.back() == '/' || rest.back() == ' ')) rest.remove_suffix(1);
  // A BR with a closing slash comes out as a plain br, since trailing slashes and spaces are
  // already cut off. An opening tag with attributes, such as font with size=2, is refused and
  // shown as text; whatever follows the name in a closing tag is ignored.
  if (IsPlainTag(name) && (closing || rest.find_first_not_of(' ') == std::string_view::npos)) {
    return std::string(closing ? "</" : "<") + name + ">";
  }
  if (name == "a" && closing) return "</a>";
  if (name == "a") {
    // <a href="..."> with an http(s) address, in the original letter case.
    const std::size_t href = lower.find("href=");
    if (href == std::string::npos) return {};
    // The position was found in the lower-case copy but fits the original, as both have the same
    // length; 5 is the length of "href=".
    std::string_view value = inside.substr(href + 5);
    char quote = 0;
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
      quote = value.front();
      value.remove_prefix(1);
    }
    // An unquoted address runs to the first space. When no end is found, substr takes everything
    // that is left.
    const std::size_t stop = quote != 0 ? value.find(quote) : value.find(' ');
    const std::string address(value.substr(0, stop));
    const std::string lower_address = ToLowerAscii(address);
    if (lower_address.rfind("http://", 0) != 0 && lower_address.rfind("https://", 0) != 0) return {};
    return "<a href=\"" + HtmlEscape(address) + "\">";
  }
  return {};
}

bool IsCharacterReference(std::string_view text) {
  // "&name;" or "&#123;" or "&#x1F;" of at most 10 characters.
  const std::size_t end = text.find(';');
  // end is the semicolon's index: 3 for the reference lt, while 1 would mean there is no name at
  // all.
  if (end == std::string_view::npos || end < 2 || end > 10) return false;
  for (std::size_t i = 1; i < end; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && !(i == 1 && c == '#')) return false;
  }
  return true;
}

}  // namespace

std::string SanitizeHtml(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      const std::size_t close = html.find('>', i + 1);
      if (close != std::string_view::npos) {
        const std::string tag = AllowedTag(html.substr(i + 1, close - i - 1));
        if (!tag.empty()) {
          out += tag;
          i = close + 1;
          continue;
        }
      }
      // Only the bracket is replaced and the scan goes on right behind it, so a stray one does not
      // swallow a real tag that follows.
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '&') {
      // Just the ampersand is written here; the rest of a reference is copied as ordinary
      // characters in the next rounds.
      out += IsCharacterReference(html.substr(i)) ? "&" : "&amp;";
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

}  // namespace kvo::frames
