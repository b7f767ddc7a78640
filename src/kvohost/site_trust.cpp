#include "kvohost/site_trust.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>

#include "common/log_text.h"
#include "common/text.h"
#include "kvohost/http_message.h"
#include "platform/host/local_host.h"

namespace kvo::host {
namespace {

// What a refusal quotes of a request's headers: enough to tell a name.
constexpr std::size_t kQuotedBytes = 200;

std::optional<std::string> Header(const HttpRequest& request, const char* name) {
  const auto found = request.headers.find(name);
  if (found == request.headers.end()) return std::nullopt;
  return found->second;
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
  const std::optional<std::string> host = Header(request, "Host");
  return host ? OriginOf("http://" + std::string(Trim(*host))) : std::string();
}

std::string ComputerName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return ToLowerAscii(name.data());
}

bool SameAddress(std::string_view a, std::string_view b) { return !a.empty() && EqualsNoCase(a, b); }

// True when `name` (as HostName gives it) names this computer.
bool NamesThisComputer(LocalHost& host, const HttpRequest& request, const std::string& name) {
  if (name.empty()) return false;
  if (name == "localhost" || IsLoopbackAddress(name)) return true;
  const std::string computer = ComputerName();
  if (!computer.empty() && (name == computer || name == computer.substr(0, computer.find('.')))) return true;
  // The addresses the host's web server is configured for and reached on.
  return SameAddress(name, host.GetINISetting("Settings", "svrip", "", "settings.ini")) ||
         SameAddress(name, request.local_address);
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

std::string SetupRefusal(LocalHost& host, const HttpRequest& request) {
  if (request.method == "POST") {
    const char* which = "Origin";
    std::optional<std::string> from = Header(request, which);
    if (!from) from = Header(request, which = "Referer");
    if (from && OriginOf(*from) != OwnOrigin(request)) {
      return "a post from " + request.remote_address + " made by a page of another site (" + which + " " +
             CutForLog(*from, kQuotedBytes) + ")";
    }
  }
  if (!request.auth_user.empty()) return {};
  if (!IsLoopbackAddress(request.remote_address)) return "to " + request.remote_address + ": the site asks for no login";
  const std::optional<std::string> host_header = Header(request, "Host");
  if (!NamesThisComputer(host, request, HostName(host_header.value_or("")))) {
    return "to " + request.remote_address + ": its Host \"" + CutForLog(host_header.value_or(""), kQuotedBytes) +
           "\" does not name this computer and the site asks for no login";
  }
  return {};
}

}  // namespace kvo::host
