#include "kvohost/site/site_trust.h"

#include "common/log_text.h"
#include "common/text.h"
#include "kvohost/http/canonical_address.h"
#include "kvohost/http/http_message.h"
#include "kvohost/site/computer_names.h"

namespace kvo::host {
namespace {

// What a refusal quotes of a request's headers: enough to tell a name.
constexpr std::size_t kQuotedBytes = 200;

// The request's header of that name; null without one.
const std::string* Header(const HttpRequest& request, std::string_view name) {
  const auto found = request.headers.find(name);
  return found == request.headers.end() ? nullptr : &found->second;
}

// The request's header of that name without blanks at its ends; empty
// without one.
std::string_view HeaderText(const HttpRequest& request, std::string_view name) {
  const std::string* header = Header(request, name);
  return header == nullptr ? std::string_view() : Trim(*header);
}

// "http://name:port" of a scheme and a Host header's value, the port left
// out when it is the scheme's own; empty when the value is no name and port.
std::string Origin(std::string_view scheme, std::string_view authority) {
  const std::optional<HostHeader> host = ParseHostHeader(authority);
  if (!host) return {};
  std::string origin = ToLowerAscii(scheme) + "://" + UrlHost(host->name);
  const bool own_port = (origin.starts_with("http://") && host->port == "80") ||
                        (origin.starts_with("https://") && host->port == "443");
  if (!host->port.empty() && !own_port) origin += ":" + host->port;
  return origin;
}

// The origin of a URL ("http://name:port"); empty for what is no such URL
// ("null").
std::string OriginOf(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const std::size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
  return Origin(url.substr(0, scheme_end), url.substr(scheme_end + 3, authority_end - scheme_end - 3));
}

bool SameAddress(std::string_view a, std::string_view b) {
  const std::string address = CanonicalAddress(a);
  return !address.empty() && address == CanonicalAddress(b);
}

}  // namespace

std::string OwnOrigin(const HttpRequest& request) {
  const std::string_view host = HeaderText(request, "Host");
  return host.empty() ? std::string() : Origin("http", host);
}

bool MadeByABrowser(const HttpRequest& request) {
  for (const std::string_view sign : {"Sec-Fetch-Site", "Sec-Fetch-Dest", "Sec-Fetch-User", "Upgrade-Insecure-Requests",
                                      "Origin", "Referer"}) {
    if (Header(request, sign) != nullptr) return true;
  }
  // Every browser's begins so; programs name themselves ("curl/7.88", "node").
  return StartsWithNoCase(HeaderText(request, "User-Agent"), "Mozilla/");
}

std::string NotThisSitesChange(const HttpRequest& request) {
  bool from_this_site = false;
  if (const std::string* fetch = Header(request, "Sec-Fetch-Site")) {
    const std::string site = ToLowerAscii(Trim(*fetch));
    if (site != "same-origin" && site != "none") {
      return "a page of another site made it (Sec-Fetch-Site " + CutForLog(*fetch, kQuotedBytes) + ")";
    }
    from_this_site = true;
  }
  // Each of them that is sent must name this site: an empty Origin is no
  // Origin, and the Referer is still looked at.
  const std::string own = OwnOrigin(request);
  for (const char* which : {"Origin", "Referer"}) {
    const std::string_view from = HeaderText(request, which);
    if (from.empty()) continue;
    if (own.empty() || OriginOf(from) != own) {
      return "a page of another site made it (" + std::string(which) + " " + CutForLog(from, kQuotedBytes) + ")";
    }
    from_this_site = true;
  }
  if (from_this_site || !MadeByABrowser(request)) return {};
  return "a browser made it without an Origin, Referer or Sec-Fetch-Site to tell that a page of this site did "
         "(a program that sends a browser's User-Agent adds \"Origin: " +
         CutForLog(own, kQuotedBytes) + "\")";
}

SiteTrust::SiteTrust(std::string site_address, std::shared_ptr<const ComputerNames> names)
    : names_(std::move(names)), site_address_(std::move(site_address)) {}

std::vector<std::string> SiteTrust::OwnNames() const { return names_->OwnNames(); }

bool SiteTrust::NamesThisComputer(const HttpRequest& request, const std::string& name) const {
  if (name.empty()) return false;
  if (name == "localhost" || IsLoopbackAddress(name)) return true;
  if (SameAddress(name, site_address_) || SameAddress(name, request.local_address)) return true;
  return names_->Name(name, request.local_address);
}

SiteRefusal SiteTrust::Refusal(const HttpRequest& request, bool changes_state) const {
  if (request.auth_user.empty()) {
    const std::string_view host = HeaderText(request, "Host");
    const std::optional<HostHeader> parsed = ParseHostHeader(host);
    if (!parsed || !NamesThisComputer(request, parsed->name)) {
      return {SiteRefusal::Kind::kName, "to " + request.remote_address + ": its Host \"" +
                                            CutForLog(host, kQuotedBytes) +
                                            "\" does not name this computer and the site asks for no login"};
    }
  }
  if (changes_state) {
    if (const std::string why = NotThisSitesChange(request); !why.empty()) {
      return {SiteRefusal::Kind::kNotThisSite, "to " + request.remote_address + ": " + why};
    }
  }
  return {};
}

SiteRefusal SiteTrust::SetupRefusal(const HttpRequest& request, bool changes_state) const {
  if (request.auth_user.empty() && !IsLoopbackAddress(request.remote_address)) {
    return {SiteRefusal::Kind::kSetupFromAfar, "to " + request.remote_address + ": the site asks for no login"};
  }
  return Refusal(request, changes_state);
}

}  // namespace kvo::host
