#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kvo::host {

class LocalHost;

// The host web site's login. When the site's settings ask for security
// (section "Settings" of "web_settings.ini", key "usesecurity" BASIC or
// ENHANCED in any case), every request must carry an HTTP Basic login of a
// user listed in "web_users.ini" (section "Users": name = password hash as
// crypt(3) writes it, e.g. "$y$..."; a value that is not such a hash never
// matches). Host thread only.
inline constexpr const char* kWebUsersFile = "web_users.ini";
inline constexpr const char* kLoginRealm = "kvohost";

// True when the site's settings ask for a login.
bool SiteAsksForLogin(LocalHost& host);

// The user name of a valid "Authorization: Basic ..." header value, or
// nothing when the header is missing, malformed, names no listed user or
// carries a wrong password.
std::optional<std::string> CheckBasicLogin(LocalHost& host, std::string_view authorization);

// A new salted hash of the password (yescrypt). Throws std::runtime_error
// when the system cannot make one.
std::string HashPassword(std::string_view password);

// True when the password matches the stored crypt(3) hash.
bool PasswordMatches(std::string_view password, const std::string& stored_hash);

// Standard base64 with padding; nothing when the text is not base64.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace kvo::host
