#include "kvohost/site/site_login.h"

#include <crypt.h>

#include <memory>
#include <stdexcept>

#include "common/text.h"
#include "platform/host/local_host.h"

namespace kvo::host {
namespace {

int Base64Value(char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool SameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int values[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        values[k] = 0;
        ++padding;
      } else {
        if (padding > 0) return std::nullopt;
        values[k] = Base64Value(c);
        if (values[k] < 0) return std::nullopt;
      }
    }
    const unsigned bits = (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
                          (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
    out += static_cast<char>((bits >> 16) & 0xFF);
    if (padding < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(bits & 0xFF);
  }
  return out;
}

namespace {

constexpr const char* kWebSettingsFile = "web_settings.ini";
constexpr std::size_t kMostRemembered = 256;

bool AsksForLogin(std::string_view mode) {
  mode = Trim(mode);
  return EqualsNoCase(mode, "BASIC") || EqualsNoCase(mode, "ENHANCED");
}

struct BasicLogin {
  std::string user;
  std::string password;
};

// The user and password of an "Authorization: Basic ..." header value.
std::optional<BasicLogin> ParseBasicLogin(std::string_view authorization) {
  const std::string_view value = Trim(authorization);
  if (value.size() < 6 || !StartsWithNoCase(value, "Basic ")) return std::nullopt;
  const auto decoded = DecodeBase64(Trim(value.substr(6)));
  if (!decoded) return std::nullopt;
  const std::size_t colon = decoded->find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  BasicLogin login{decoded->substr(0, colon), decoded->substr(colon + 1)};
  if (login.user.find_first_of(std::string_view("[]=\r\n\0", 6)) != std::string::npos) return std::nullopt;
  // The users file trims its keys: "guest " would find guest's password and
  // pass as a user other than "guest".
  if (Trim(login.user).size() != login.user.size()) return std::nullopt;
  return login;
}

// The user's name as the users file spells it: its keys match in any letter
// case, and the name signed in must be that one spelling, or pages that look
// for a user ("guest") would let the same user through as "GUEST".
std::string StoredUserName(ini::IniStore& store, std::string_view typed) {
  for (const auto& [key, value] : store.Section(kWebUsersFile, "Users")) {
    if (EqualsNoCase(key, typed)) return key;
  }
  return std::string(typed);
}

}  // namespace

bool SiteAsksForLogin(LocalHost& host) {
  return AsksForLogin(host.GetINISetting("Settings", "usesecurity", "", kWebSettingsFile));
}

std::string HashPassword(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) == nullptr) {
    throw std::runtime_error("cannot make a password salt");
  }
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_r(std::string(password).c_str(), salt, data.get());
  if (hash == nullptr || hash[0] == '*') throw std::runtime_error("cannot hash the password");
  return hash;
}

namespace {

// A hash of the kind HashPassword makes, of no password anyone types: a
// value that is no hash is checked against it, at the same cost.
const std::string& StandInHash() {
  static const std::string hash = HashPassword("no user has this password");
  return hash;
}

}  // namespace

bool PasswordMatches(std::string_view password, const std::string& stored_hash) {
  const bool is_hash = stored_hash.size() >= 3 && stored_hash[0] == '$';
  // crypt_r reads a C string: the bytes after a NUL would go unchecked.
  const bool whole = password.find('\0') == std::string_view::npos;
  auto data = std::make_unique<crypt_data>();
  const std::string& checked = is_hash ? stored_hash : StandInHash();
  const char* hash = crypt_r(std::string(password).c_str(), checked.c_str(), data.get());
  if (hash == nullptr || hash[0] == '*') return false;
  return SameText(hash, checked) && is_hash && whole;
}

std::optional<std::string> CheckBasicLogin(LocalHost& host, std::string_view authorization) {
  const auto login = ParseBasicLogin(authorization);
  if (!login) return std::nullopt;
  const std::string stored = host.GetINISetting("Users", login->user, "", kWebUsersFile);
  if (!PasswordMatches(login->password, stored)) return std::nullopt;
  return StoredUserName(host.Settings(), login->user);
}

SiteLoginCheck::SiteLoginCheck(std::filesystem::path config_folder, ini::Notifications notifications)
    : store_(std::move(config_folder), notifications) {}

int SiteLoginCheck::SettingsDescriptor() const {
  std::lock_guard lock(mutex_);
  return store_.ChangeDescriptor();
}

void SiteLoginCheck::SettingsTold() {
  std::lock_guard lock(mutex_);
  store_.Told();
}

std::optional<SiteLoginCheck::Outcome> SiteLoginCheck::Decide(const std::optional<std::string>& authorization,
                                                              const std::string& from, std::string& user,
                                                              std::string& password, std::string& stored) {
  std::lock_guard lock(mutex_);
  if (!AsksForLogin(store_.Get(kWebSettingsFile, "Settings", "usesecurity", ""))) return Outcome{true, {}};
  if (!authorization) return Outcome{};
  auto login = ParseBasicLogin(*authorization);
  if (!login) return Outcome{};
  stored = store_.Get(kWebUsersFile, "Users", login->user, "");
  const auto known = remembered_.find(*authorization);
  if (known != remembered_.end()) {
    if (known->second.stored_hash == stored && known->second.until > std::chrono::steady_clock::now()) {
      return Outcome{true, known->second.user};
    }
    remembered_.erase(known);
  }
  const auto failed = failures_.find(from);
  if (failed != failures_.end() && failed->second.count >= kFailuresAllowed &&
      std::chrono::steady_clock::now() - failed->second.since < kFailureWindow) {
    return Outcome{};
  }
  user = std::move(login->user);
  password = std::move(login->password);
  return std::nullopt;
}

void SiteLoginCheck::CountFailure(const std::string& from) {
  const auto now = std::chrono::steady_clock::now();
  if (failures_.size() >= kMostRemembered && failures_.count(from) == 0) {
    std::erase_if(failures_, [&](const auto& each) { return now - each.second.since >= kFailureWindow; });
    if (failures_.size() >= kMostRemembered) failures_.clear();
  }
  Failures& failures = failures_[from];
  if (failures.count == 0 || now - failures.since >= kFailureWindow) failures = {0, now};
  ++failures.count;
}

std::optional<SiteLoginCheck::Outcome> SiteLoginCheck::QuickCheck(const std::optional<std::string>& authorization,
                                                                  const std::string& from) {
  std::string user;
  std::string password;
  std::string stored;
  return Decide(authorization, from, user, password, stored);
}

SiteLoginCheck::Outcome SiteLoginCheck::Check(const std::optional<std::string>& authorization,
                                              const std::string& from) {
  std::string user;
  std::string password;
  std::string stored;
  if (auto decided = Decide(authorization, from, user, password, stored)) return *decided;
  const bool matches = PasswordMatches(password, stored);
  std::lock_guard lock(mutex_);
  if (!matches) {
    CountFailure(from);
    return {};
  }
  user = StoredUserName(store_, user);
  if (remembered_.size() >= kMostRemembered) remembered_.clear();
  remembered_[*authorization] = {user, stored, std::chrono::steady_clock::now() + kRemembered};
  return {true, user};
}

}  // namespace kvo::host
