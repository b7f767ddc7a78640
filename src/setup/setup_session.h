#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "setup/setup_form.h"

namespace kvo::setup {

// A posted setup page: its fields by name (the token and the event among
// them). Field looks a field up (the empty text when the post lacks it);
// Has tells a field posted empty from one the post lacks.
class PostedFields {
 public:
  virtual ~PostedFields() = default;
  virtual std::string Field(std::string_view name) const = 0;
  virtual bool Has(std::string_view name) const = 0;
};

// The one setup window as pages of the host's web site: a GET opens it (the
// load runs) when it is closed and shows it as it stands otherwise; a POST
// must carry the window's random token, else nothing is applied and the page
// is shown afresh with a notice. Three idle minutes close the window as
// Cancel; any request of the open page keeps it alive. Host thread only.
class SetupSession {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kIdleLimit{3};

  SetupSession(RuntimeState& state, SetupServices& services);

  // Opens the window (the load runs) unless it is open.
  void Open(Clock::time_point now);
  // The page for a GET.
  std::string Get(Clock::time_point now);
  // Applies a post (the fields it carries, then the event) and returns the
  // page: the window, or the closed page after Update or Cancel. A control
  // whose field the post lacks keeps its value.
  std::string Post(const PostedFields& fields, Clock::time_point now);
  // Keeps the open window alive when the token is its own; false otherwise.
  bool KeepAlive(std::string_view token, Clock::time_point now);
  // Closes the window as Cancel when it has been idle too long.
  void CloseIfIdle(Clock::time_point now);

  SetupForm& Form() noexcept { return form_; }
  const std::string& Token() const noexcept { return token_; }

 private:
  SetupForm form_;
  std::string token_;
  Clock::time_point last_seen_{};
};

}  // namespace kvo::setup
