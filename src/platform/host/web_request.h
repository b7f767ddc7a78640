#pragma once

#include <string>
#include <string_view>

#include "common/text.h"

namespace kvo::host {

// True for the user of the site's guest login, "guest" in any letter case, as
// AUTH_USER names it.
inline bool IsSiteGuest(std::string_view user) { return EqualsNoCase(user, "guest"); }

// The request object of the host's web server, for one page request.
class WebRequest {
 public:
  virtual ~WebRequest() = default;
  // A query-string value, the empty text when the request does not carry it.
  virtual std::string QueryString(std::string_view name) const = 0;
  // Whether the request carries that query value at all, empty or not. This
  // default tells only a value that is not empty; the host's request knows.
  virtual bool HasQueryString(std::string_view name) const { return !QueryString(name).empty(); }
  // A server variable: "REMOTE_ADDR", "HTTP_USER_AGENT", "AUTH_USER", ...
  virtual std::string ServerVariables(std::string_view name) const = 0;
};

// The response object of the host's web server. The page text itself is what
// the page call returns; the response carries what goes beside it.
class WebResponse {
 public:
  virtual ~WebResponse() = default;
  virtual void SetContentType(std::string_view content_type) = 0;
  virtual void AddHeader(std::string_view name, std::string_view value) = 0;
};

}  // namespace kvo::host
