#include "kvohost/site/site_answers.h"

#include <string>

#include "kvohost/site/server_page.h"

namespace kvo::host {

HttpAnswer SitePage(std::string_view title, std::string_view body) {
  HttpAnswer answer;
  answer.body = std::string(kSiteDocumentStart) + SitePageTop(title) + std::string(body) + SitePageBottom();
  return answer;
}

HttpAnswer ErrorPage(int status, std::string_view message) {
  HttpAnswer answer = SitePage(std::to_string(status) + " " + std::string(message), "");
  answer.status = status;
  return answer;
}

HttpAnswer Redirect(std::string_view location, int status) {
  HttpAnswer answer;
  answer.status = status;
  answer.headers.emplace_back("Location", std::string(location));
  answer.content_type = "text/plain; charset=utf-8";
  answer.body = "See " + std::string(location) + "\n";
  return answer;
}

void AddFrameRule(HttpAnswer& answer) noexcept {
  answer.fixed_header_lines = "X-Frame-Options: SAMEORIGIN\r\nContent-Security-Policy: frame-ancestors 'self'\r\n";
}

}  // namespace kvo::host
