/*
 * Turns the raw text of a request into checked or decoded parts: a Host value into name and port,
 * a target and form body into path and query pairs. The bounded DecodeTarget counts fields first
 * and hands over to the plain one only within the limit. Both rely on CountFields and ParseQuery
 * agreeing on what a field is. Nothing here keeps state between calls.
 */
#include "kvohost/http/http_message.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace kvo::host {

namespace {

// The most digits a port is written with ("08080" is a port).
constexpr std::size_t kLongestPort = 5;
constexpr unsigned long kHighestPort = 65535;

// The cast matters because std::isalnum is undefined for a negative char, which bytes above 127
// can be.
bool IsNameCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) || c == '-' || c == '.' || c == '_';
}

// inet_pton needs a terminated string, hence the copy of the view.
bool IsIpv6(std::string_view text) {
  std::array<unsigned char, 16> bytes{};
  return ::inet_pton(AF_INET6, std::string(text).c_str(), bytes.data()) == 1;
}

}  // namespace

std::optional<HostHeader> ParseHostHeader(std::string_view value) {
  HostHeader host;
  std::string_view rest;
  if (!value.empty() && value.front() == '[') {
    const std::size_t close = value.find(']');
    if (close == std::string_view::npos || !IsIpv6(value.substr(1, close - 1))) return std::nullopt;
    host.name = ToLowerAscii(value.substr(1, close - 1));
    rest = value.substr(close + 1);
  } else {
    const std::size_t colon = value.find(':');
    const std::string_view name = value.substr(0, colon);
    // Refusing a leading dot also refuses "." alone, so removing a final dot below never leaves
    // the name empty.
    if (name.empty() || name.front() == '.' ||
        !std::all_of(name.begin(), name.end(), IsNameCharacter) || name.find("..") != std::string_view::npos) {
      return std::nullopt;
    }
    host.name = ToLowerAscii(name);
    if (host.name.back() == '.') host.name.pop_back();
    // The colon stays in `rest`, so "host:" is told from "host" and refused below for its empty
    // port.
    rest = colon == std::string_view::npos ? std::string_view() : value.substr(colon);
  }
  if (rest.empty()) return host;
  const std::string_view port = rest.substr(1);
  // The order matters: length and digits are checked before std::stoul, which therefore can
  // neither throw nor overflow. "70000" passes both and fails on the range.
  if (rest.front() != ':' || port.empty() || port.size() > kLongestPort ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::stoul(std::string(port)) > kHighestPort) {
    return std::nullopt;
  }
  host.port = port;
  return host;
}

std::string UrlHost(std::string_view address) {
  return address.find(':') != std::string_view::npos ? "[" + std::string(address) + "]" : std::string(address);
}

std::string UrlDecode(std::string_view text, bool plus_is_blank) {
  if (!plus_is_blank || text.find('+') == std::string_view::npos) return PercentDecode(text);
  // A literal "+" is a blank; an escaped one ("%2B") stays "+".
  return PercentDecode(ReplaceAll(text, "+", " "));
}

// The qualifier picks the function of the outer namespace; without it this one would call itself.
std::string UrlEncode(std::string_view text) { return kvo::UrlEncode(text); }

namespace {

// The fields ParseQuery makes of the text: its non-empty items.
std::size_t CountFields(std::string_view text) {
  // Counts the starts of items, without allocating: "a=1&&b" gives 2.
  std::size_t count = 0;
  bool in_item = false;
  for (const char c : text) {
    if (c == '&') {
      in_item = false;
    } else if (!in_item) {
      in_item = true;
      ++count;
    }
  }
  return count;
}

bool HasFormBody(const HttpRequest& request) {
  const auto type = request.headers.find("Content-Type");
  // Only the beginning is compared, so a parameter such as "; charset=utf-8" may follow.
  return type != request.headers.end() && StartsWithNoCase(Trim(type->second), "application/x-www-form-urlencoded");
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(CountFields(text));
  while (!text.empty()) {
    const std::size_t end = text.find('&');
    const std::string_view item = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
      pairs.emplace_back(UrlDecode(item, true), std::string());
    } else {
      // Splitting comes before decoding, and at the first "=" only: "a=b=c%26d" gives "a" and
      // "b=c&d".
      pairs.emplace_back(UrlDecode(item.substr(0, equals), true), UrlDecode(item.substr(equals + 1), true));
    }
  }
  return pairs;
}

void DecodeTarget(HttpRequest& request) {
  const std::string_view target = request.target;
  const std::size_t question = target.find('?');
  // The path is cut off before it is decoded, so an escaped "%3F" stays in it as a question mark.
  request.path = UrlDecode(target.substr(0, question), false);
  request.query_string = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
  request.query = ParseQuery(request.query_string);
  if (HasFormBody(request)) {
    for (auto& field : ParseQuery(request.body)) request.query.push_back(std::move(field));
  }
}

bool DecodeTarget(HttpRequest& request, std::size_t max_fields) {
  const std::size_t question = request.target.find('?');
  std::size_t fields =
      question == std::string::npos ? 0 : CountFields(std::string_view(request.target).substr(question + 1));
  if (HasFormBody(request)) fields += CountFields(request.body);
  // With a limit of 2, "/?a=1&b=2" and a form body "c=3" make 3 fields and are refused before any
  // pair is built.
  if (fields > max_fields) return false;
  DecodeTarget(request);
  return true;
}

}  // namespace kvo::host
