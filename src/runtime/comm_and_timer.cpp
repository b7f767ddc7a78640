#include "runtime/comm_and_timer.h"

#include <cmath>

#include "common/vb.h"
#include "platform/host/host_callback.h"
#include "runtime/host_log.h"

namespace kvo::runtime {

CommAndTimer::CommAndTimer(RuntimeState& state, EventLoop& loop)
    : state_(state),
      heartbeat_(loop, [this] { Heartbeat(); }),
      local_poll_(loop, [this] { LocalPoll(); }),
      remote_poll_(loop, [this] { RemotePoll(); }) {}

CommAndTimer::~CommAndTimer() = default;

void CommAndTimer::Load() {
  heartbeat_.SetInterval(kHeartbeatInterval);
  heartbeat_.SetEnabled(true);
  // The remote poll, the host event callback for jukebox text commands and the
  // jukebox control's set-up join this step with the remote link and the jukebox.
}

void CommAndTimer::StartLocalPoll(std::chrono::milliseconds interval) {
  local_poll_.SetInterval(interval);
  local_poll_.SetEnabled(true);
}

void CommAndTimer::StopAll() {
  heartbeat_.SetEnabled(false);
  local_poll_.SetEnabled(false);
  remote_poll_.SetEnabled(false);
}

void CommAndTimer::Heartbeat() {
  // Web-activity countdown and the remote players' ping come with the remote link.
}

void CommAndTimer::LocalPoll() {
  // Each enabled player publishes its state here once the player drivers exist.
}

void CommAndTimer::RemotePoll() {}

CommAndTimer& LoadCommAndTimer(RuntimeState& state) {
  if (!state.comm_and_timer) {
    state.comm_and_timer = std::make_unique<CommAndTimer>(state, state.gCallback->Loop());
    state.comm_and_timer->Load();
  }
  return *state.comm_and_timer;
}

std::chrono::milliseconds LocalPollInterval(double poll_seconds) {
  const double half = BankersRound(poll_seconds * 1000 / 2);
  if (!std::isfinite(half) || half < 1000 || half > 60000) return std::chrono::milliseconds(1000);
  return std::chrono::milliseconds(static_cast<long long>(half));
}

}  // namespace kvo::runtime
