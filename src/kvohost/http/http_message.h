#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_descriptor.h"
#include "common/text.h"

namespace kvo::host {

// One complete HTTP request as the server hands it to the host thread, with
// no tie to the server's library.
struct HttpRequest {
  std::string method;                                      // "GET", "POST", ...
  std::string target;                                      // as sent: path and query
  std::string path;                                        // decoded path, without the query
  std::string query_string;                                // raw, after "?"
  std::vector<std::pair<std::string, std::string>> query;  // decoded, URL first, then a form body
  std::map<std::string, std::string, LessNoCase> headers;
  std::string body;
  std::string remote_address;
  std::string auth_user;  // the user of the site's login; empty without one
  std::string local_address;
  unsigned short local_port = 0;
  // Set by the server's worker once the site's login (when asked for) is
  // checked off the host thread; auth_user then holds its user.
  bool login_checked = false;
};

// Bytes of an open file as the body of an answer: the server sends them
// from the file piece by piece, so that they never all sit in memory.
class FileBody {
 public:
  FileBody(FileDescriptor fd, std::uint64_t first, std::uint64_t length) noexcept
      : fd_(std::move(fd)), first_(first), length_(length) {}

  int Descriptor() const noexcept { return fd_.Get(); }
  std::uint64_t First() const noexcept { return first_; }
  std::uint64_t Length() const noexcept { return length_; }

 private:
  FileDescriptor fd_;
  std::uint64_t first_;
  std::uint64_t length_;
};

struct HttpAnswer {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  // Header lines written as they stand after `headers` ("Name: value\r\n"
  // each): text of static storage that many answers share at no cost each.
  std::string_view fixed_header_lines;
  std::string body;
  // When set, the body instead of `body`.
  std::shared_ptr<const FileBody> file;
};

// A Host header's value taken apart: `name` a DNS name or IPv4 address (in
// small letters, without a final dot) or an IPv6 address (without its
// brackets); `port` its digits, empty without one.
struct HostHeader {
  std::string name;
  std::string port;
};

// The Host header's parts when the value is a name and an optional port of
// digits up to 65535 and nothing else ("localhost:8080", "[::1]",
// "kvo-house.lan."): no user part, no blanks, no second name; nothing
// otherwise.
std::optional<HostHeader> ParseHostHeader(std::string_view value);

// A name or address as the host of a URL: an IPv6 address in brackets.
std::string UrlHost(std::string_view address);

// Decodes %XX escapes (and "+" as a blank when `plus_is_blank`). A bad escape
// is kept as it stands.
std::string UrlDecode(std::string_view text, bool plus_is_blank);
// Escapes everything but letters, digits and "-_.~" for a query value.
std::string UrlEncode(std::string_view text);
// "a=1&b=x+y" to decoded pairs, in order.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view text);

// Fills path, query_string and query from target, and adds the fields of an
// "application/x-www-form-urlencoded" body to query. Linear in the sizes.
void DecodeTarget(HttpRequest& request);
// The same, unless the URL and the form hold more than `max_fields` fields
// together: then false, with nothing decoded.
bool DecodeTarget(HttpRequest& request, std::size_t max_fields);

}  // namespace kvo::host
