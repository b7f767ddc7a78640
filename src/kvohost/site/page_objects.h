#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kvohost/http/http_message.h"
#include "platform/host/web_request.h"

namespace kvo::host {

// The request object a page call gets: query values (of the URL, then of a
// posted form; names without case) and the server variables of the request.
class PageRequest final : public WebRequest {
 public:
  explicit PageRequest(const HttpRequest& request) : request_(request) {}
  std::string QueryString(std::string_view name) const override;
  bool HasQueryString(std::string_view name) const override;
  // REMOTE_ADDR, LOCAL_ADDR, SERVER_PORT, REQUEST_METHOD, SCRIPT_NAME,
  // PATH_INFO, QUERY_STRING, SERVER_NAME, AUTH_USER (the site login's user; empty without one), and
  // HTTP_NAME for every header NAME (upper case, "-" as "_").
  std::string ServerVariables(std::string_view name) const override;

 private:
  const HttpRequest& request_;
};

// The response object a page call gets; what it collects goes into the answer.
class PageResponse final : public WebResponse {
 public:
  void SetContentType(std::string_view content_type) override { content_type_ = std::string(content_type); }
  void AddHeader(std::string_view name, std::string_view value) override;

  const std::string& ContentType() const noexcept { return content_type_; }
  const std::vector<std::pair<std::string, std::string>>& Headers() const noexcept { return headers_; }

 private:
  std::string content_type_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace kvo::host
