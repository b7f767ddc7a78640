#pragma once

// What the site's 403 and 401 pages tell a person, in plain words: why the
// site did not answer, the addresses that work, and that the site's login
// opens every name. Every link on them is one the site answers.

#include <string>
#include <vector>

#include "kvohost/site/site_trust.h"

namespace kvo::host {

struct HttpRequest;

// The body of the 403 page for `refusal` of `request` (`changes_state`:
// whether it changes something); `names`: this computer's names.
std::string RefusalText(const SiteRefusal& refusal, const HttpRequest& request, bool changes_state,
                        const std::vector<std::string>& names);

// The body of the 401 page.
std::string LoginText();

}  // namespace kvo::host
