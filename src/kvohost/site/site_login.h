#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini/ini_store.h"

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

// The site's login for the web server's worker threads, so that the slow
// password check never holds the host thread. It reads the site's settings
// and users through a store of its own over the host's Config folder (the
// files the host's store writes). A successful check of one header is
// remembered for kRemembered, as long as the user's stored hash stays the
// same; a failed one never is. After kFailuresAllowed failed checks of one
// client address within kFailureWindow, that address's logins are refused
// unchecked until the window has passed (logins remembered still pass), so
// that one client's guessing cannot keep the checks from others.
// Thread-safe; checks run in parallel.
class SiteLoginCheck {
 public:
  static constexpr std::chrono::seconds kRemembered{30};
  static constexpr std::size_t kFailuresAllowed = 5;
  static constexpr std::chrono::seconds kFailureWindow{30};

  struct Outcome {
    bool allowed = false;
    std::string user;  // empty when the site asks for no login
  };

  // Throws std::runtime_error when the folder cannot be created. With
  // `notifications` kTold, a loop waits for SettingsDescriptor and calls
  // SettingsTold when it is readable, and a check looks at no file between
  // (ini_store.h).
  explicit SiteLoginCheck(std::filesystem::path config_folder,
                          ini::Notifications notifications = ini::Notifications::kTaken);

  // The descriptor readable when the settings' folder changed, for the
  // loop that waits for it on a copy of its own, made before any check
  // (-1 when the folder cannot be watched).
  int SettingsDescriptor() const;
  // The settings' folder changed: takes the news.
  void SettingsTold();

  // Whether a request from the client address `from` with this
  // "Authorization" header value (nothing: no header) may in, and as whom.
  Outcome Check(const std::optional<std::string>& authorization, const std::string& from);
  // The same without checking a password: nothing when Check would have to.
  std::optional<Outcome> QuickCheck(const std::optional<std::string>& authorization, const std::string& from);

 private:
  struct Remembered {
    std::string user;
    std::string stored_hash;
    std::chrono::steady_clock::time_point until;
  };

  struct Failures {
    std::size_t count = 0;
    std::chrono::steady_clock::time_point since;  // the first of the window
  };

  // Decides under the lock; a password still to check is returned in `login`.
  std::optional<Outcome> Decide(const std::optional<std::string>& authorization, const std::string& from,
                                std::string& user, std::string& password, std::string& stored);
  // Under the lock: a failed check of the address.
  void CountFailure(const std::string& from);

  mutable std::mutex mutex_;
  ini::IniStore store_;                           // guarded by mutex_
  std::map<std::string, Remembered> remembered_;  // by header; guarded by mutex_
  std::map<std::string, Failures> failures_;      // by client address; guarded by mutex_
};

// The user name of a valid "Authorization: Basic ..." header value, or
// nothing when the header is missing, malformed, names no listed user or
// carries a wrong password.
std::optional<std::string> CheckBasicLogin(LocalHost& host, std::string_view authorization);

// A new salted hash of the password (yescrypt). Throws std::runtime_error
// when the system cannot make one.
std::string HashPassword(std::string_view password);

// True when the password matches the stored crypt(3) hash. Takes as long
// for a stored value that is no hash (a user not listed) as for a hash of
// HashPassword, so that the time does not tell which users exist.
bool PasswordMatches(std::string_view password, const std::string& stored_hash);

// Standard base64 with padding; nothing when the text is not base64.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace kvo::host
