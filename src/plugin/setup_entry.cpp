/*
 * Runs the setup window for the host's configuration calls and for browser requests. Both paths
 * first try to start the idle timer, then pass the current time to the one session, which opens,
 * answers or closes the window. Errors are trapped and logged as "frmSetup".
 */
#include "plugin/setup_entry.h"

#include "platform/host/host_callback.h"
#include "platform/host/web_request.h"
#include "plugin/startup.h"
#include "runtime/host_log.h"

namespace kvo::plugin {
namespace {

// Lets the session read posted fields without knowing the host's request type. It keeps only a
// reference, so it must not outlive the request; Page passes it as a temporary.
class RequestFields final : public setup::PostedFields {
 public:
  explicit RequestFields(const host::WebRequest& request) : request_(request) {}
  std::string Field(std::string_view name) const override { return request_.QueryString(name); }
  bool Has(std::string_view name) const override { return request_.HasQueryString(name); }

 private:
  const host::WebRequest& request_;
};

}  // namespace

SetupEntry::SetupEntry(runtime::RuntimeState& state) : state_(state), session_(state, *this) {}

void SetupEntry::ReinitializeSettings() noexcept { plugin::ReinitializeSettings(state_); }

void SetupEntry::WatchIdleWindow() {
  // Does nothing if the timer exists or no callback is attached yet; Open and Page each try again.
  if (idle_timer_ || !state_.host.HasCallback()) return;
  // Capturing this is sound because the entry owns the timer.
  idle_timer_ = std::make_unique<Timer>(state_.host.Callback().Loop(), [this] {
    runtime::TrapAndLog(state_, "frmSetup", [&] { session_.CloseIfIdle(setup::SetupSession::Clock::now()); });
  });
  // The check comes every 20 seconds, so an idle window can outlast its limit by about that long.
  idle_timer_->SetInterval(std::chrono::seconds(20));
  idle_timer_->SetEnabled(true);
}

void SetupEntry::Open() {
  runtime::TrapAndLog(state_, "frmSetup", [&] {
    WatchIdleWindow();
    session_.Open(setup::SetupSession::Clock::now());
  });
}

std::string SetupEntry::Page(host::WebRequest& request) {
  std::string page;
  const auto now = setup::SetupSession::Clock::now();
  const bool ok = runtime::TrapAndLog(state_, "frmSetup", [&] {
    WatchIdleWindow();
    if (request.ServerVariables("REQUEST_METHOD") == "POST") {
      page = session_.Post(RequestFields(request), now);
    } else if (const std::string token = request.QueryString("keepalive"); !token.empty()) {
      page = session_.KeepAlive(token, now) ? "open" : "closed";
    } else {
      page = session_.Get(now);
    }
  });
  // On failure any partly assigned page is discarded for this fixed text.
  return ok ? page : "<!DOCTYPE html><html><body><p>The setup window failed; see the host log.</p></body></html>";
}

}  // namespace kvo::plugin
