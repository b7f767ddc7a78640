#pragma once

#include <string_view>

#include "kvohost/http/http_message.h"

namespace kvo::host {

// The answers the host's site makes of its own: a page in the site's frame,
// an error page, a redirect, and the frame rule every answer carries.

// A page of the site: `title` as its heading, then `body` (HTML).
HttpAnswer SitePage(std::string_view title, std::string_view body);
// The page of an error: "STATUS MESSAGE" as its title, with that status.
HttpAnswer ErrorPage(int status, std::string_view message);
// Sends the browser to `location` (a plain text body says where).
HttpAnswer Redirect(std::string_view location, int status = 303);

// Tells browsers that only pages of the site itself may frame the answer
// ("X-Frame-Options" and the policy's "frame-ancestors"), so that no other
// site can show a page of this one inside its own and steer clicks into it.
// Constant lines (HttpAnswer::fixed_header_lines), at no cost per answer.
void AddFrameRule(HttpAnswer& answer) noexcept;

}  // namespace kvo::host
