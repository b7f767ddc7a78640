#pragma once

#include <memory>
#include <string>

#include "common/event_loop.h"
#include "runtime/runtime_state.h"
#include "setup/setup_services.h"
#include "setup/setup_session.h"

namespace kvo::host {
class WebRequest;
}

namespace kvo::plugin {

// The plug-in's setup window: the one session, re-initialising the plug-in
// after a save through the start-up's routines. Host thread only.
class SetupEntry final : private setup::SetupServices {
 public:
  explicit SetupEntry(runtime::RuntimeState& state);

  // Opens the window unless it is open (the host's configuration calls).
  void Open();
  // The page for one request of the setup path: a GET (with "keepalive" and
  // the token: a keep-alive answer) or a POST of the page's fields. Never
  // throws: a failure is logged and answered with a short page.
  std::string Page(host::WebRequest& request);

  setup::SetupSession& Session() noexcept { return session_; }

 private:
  void ReinitializeSettings() noexcept override;
  // Starts the timer that closes an idle window, once the host's loop is known.
  void WatchIdleWindow();

  runtime::RuntimeState& state_;
  setup::SetupSession session_;
  std::unique_ptr<Timer> idle_timer_;
};

}  // namespace kvo::plugin
