#include "kvohost/site/page_objects.h"

namespace kvo::host {
namespace {

bool HasLineBreak(std::string_view text) noexcept { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::string PageRequest::QueryString(std::string_view name) const {
  for (const auto& [key, value] : request_.query) {
    if (EqualsNoCase(key, name)) return value;
  }
  return {};
}

bool PageRequest::HasQueryString(std::string_view name) const {
  for (const auto& [key, value] : request_.query) {
    if (EqualsNoCase(key, name)) return true;
  }
  return false;
}

std::string PageRequest::ServerVariables(std::string_view name) const {
  const std::string wanted = ToLowerAscii(name);
  if (wanted == "remote_addr" || wanted == "remote_host") return request_.remote_address;
  if (wanted == "local_addr") return request_.local_address;
  if (wanted == "server_port") return std::to_string(request_.local_port);
  if (wanted == "request_method") return request_.method;
  if (wanted == "script_name" || wanted == "path_info" || wanted == "url") return request_.path;
  if (wanted == "query_string") return request_.query_string;
  if (wanted == "auth_user" || wanted == "remote_user" || wanted == "logon_user") return request_.auth_user;
  if (wanted == "server_name") {
    const auto host = request_.headers.find("Host");
    if (host == request_.headers.end()) return request_.local_address;
    const std::string& value = host->second;
    const std::size_t colon = value.rfind(':');
    return (colon == std::string::npos || value.find(']', colon) != std::string::npos) ? value : value.substr(0, colon);
  }
  if (StartsWithNoCase(wanted, "http_")) {
    for (const auto& [header, value] : request_.headers) {
      if (EqualsNoCase(ReplaceAll(header, "-", "_"), wanted.substr(5))) return value;
    }
  }
  return {};
}

void PageResponse::AddHeader(std::string_view name, std::string_view value) {
  // A header cannot carry a line break: it would split the answer.
  if (name.empty() || HasLineBreak(name) || HasLineBreak(value)) return;
  headers_.emplace_back(std::string(name), std::string(value));
}

}  // namespace kvo::host
