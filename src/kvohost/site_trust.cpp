#include "kvohost/site_trust.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "common/log_text.h"
#include "common/text.h"
#include "kvohost/http_message.h"

namespace kvo::host {
namespace {

// What a refusal quotes of a request's headers: enough to tell a name.
constexpr std::size_t kQuotedBytes = 200;

// The request's header of that name; null without one.
const std::string* Header(const HttpRequest& request, std::string_view name) {
  const auto found = request.headers.find(name);
  return found == request.headers.end() ? nullptr : &found->second;
}

// The name of a Host header (or of a URL's authority) without its port and
// brackets, in small letters, without a final dot.
std::string HostName(std::string_view authority) {
  authority = Trim(authority);
  std::string_view name = authority;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    name = authority.substr(1, close - 1);
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    name = authority.substr(0, colon);
  }
  std::string lower = ToLowerAscii(name);
  if (!lower.empty() && lower.back() == '.') lower.pop_back();
  return lower;
}

// "scheme://authority" of a URL in small letters, the port of "http" left
// out when it is 80; the empty text for what is no such URL ("null").
std::string OriginOf(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const std::size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
  std::string origin = ToLowerAscii(url.substr(0, authority_end));
  if (origin.starts_with("http://") && origin.ends_with(":80")) origin.resize(origin.size() - 3);
  return origin;
}

// The origin of the site the request was sent to, by its Host header.
std::string OwnOrigin(const HttpRequest& request) {
  const std::string* host = Header(request, "Host");
  return host ? OriginOf("http://" + std::string(Trim(*host))) : std::string();
}

std::string ComputerName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return ToLowerAscii(name.data());
}

// An address as written, an IPv4 address mapped into IPv6 as the IPv4 one.
std::string_view PlainAddress(std::string_view address) {
  return StartsWithNoCase(address, "::ffff:") && address.find('.') != std::string_view::npos ? address.substr(7)
                                                                                             : address;
}

bool SameAddress(std::string_view a, std::string_view b) {
  return !a.empty() && EqualsNoCase(PlainAddress(a), PlainAddress(b));
}

// What marks the request as made by a page of another site ("Origin
// http://evil.example"), or the empty text when nothing does.
std::string OtherSiteMark(const HttpRequest& request) {
  if (const std::string* fetch = Header(request, "Sec-Fetch-Site")) {
    const std::string site = ToLowerAscii(Trim(*fetch));
    if (site != "same-origin" && site != "none") return "Sec-Fetch-Site " + CutForLog(*fetch, kQuotedBytes);
  }
  const char* which = "Origin";
  const std::string* from = Header(request, which);
  if (from == nullptr) from = Header(request, which = "Referer");
  if (from && !Trim(*from).empty() && OriginOf(Trim(*from)) != OwnOrigin(request)) {
    return std::string(which) + " " + CutForLog(*from, kQuotedBytes);
  }
  return {};
}

}  // namespace

bool IsLoopbackAddress(std::string_view address) {
  const std::string text(address);
  std::array<unsigned char, 16> bytes{};
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return bytes[0] == 127;
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return false;
  static constexpr std::array<unsigned char, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (bytes == kLoopback) return true;
  const bool mapped = std::all_of(bytes.begin(), bytes.begin() + 10, [](unsigned char b) { return b == 0; }) &&
                      bytes[10] == 0xFF && bytes[11] == 0xFF;
  return mapped && bytes[12] == 127;
}

bool IsSiteGuest(std::string_view user) { return EqualsNoCase(user, "guest"); }

SiteTrust::SiteTrust(std::string site_address)
    : computer_name_(ComputerName()), site_address_(std::move(site_address)) {}

bool SiteTrust::NamesThisComputer(const HttpRequest& request, const std::string& name) const {
  if (name.empty()) return false;
  if (name == "localhost" || IsLoopbackAddress(name)) return true;
  if (!computer_name_.empty()) {
    // The computer's name, also without its domain and in the house's own (mDNS) one.
    const std::string short_name = computer_name_.substr(0, computer_name_.find('.'));
    if (name == computer_name_ || name == short_name || name == short_name + ".local") return true;
  }
  return SameAddress(name, site_address_) || SameAddress(name, request.local_address);
}

std::string SiteTrust::Refusal(const HttpRequest& request, bool changes_state) const {
  if (changes_state) {
    if (const std::string mark = OtherSiteMark(request); !mark.empty()) {
      return "to " + request.remote_address + ": a page of another site made it (" + mark + ")";
    }
  }
  if (!request.auth_user.empty()) return {};
  const std::string* host_header = Header(request, "Host");
  const std::string_view host = host_header == nullptr ? std::string_view() : std::string_view(*host_header);
  if (!NamesThisComputer(request, HostName(host))) {
    return "to " + request.remote_address + ": its Host \"" + CutForLog(host, kQuotedBytes) +
           "\" does not name this computer and the site asks for no login";
  }
  return {};
}

std::string SiteTrust::SetupRefusal(const HttpRequest& request) const {
  if (request.auth_user.empty() && !IsLoopbackAddress(request.remote_address)) {
    return "to " + request.remote_address + ": the site asks for no login";
  }
  return Refusal(request, request.method == "POST");
}

}  // namespace kvo::host
