#pragma once

#include <chrono>
#include <memory>

#include "common/event_loop.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The plug-in's hidden timer window: the heartbeat (Timer1), the local poll of
// the players (Timer2) and the remote poll (Timer3). Loaded by its first use
// during the start-up; the timers tick on the host thread's loop. Host thread only.
class CommAndTimer {
 public:
  static constexpr std::chrono::milliseconds kHeartbeatInterval{60000};

  CommAndTimer(RuntimeState& state, EventLoop& loop);
  ~CommAndTimer();

  // The load step: heartbeat on, remote poll interval, host event callback.
  void Load();

  // Sets and enables the local poll.
  void StartLocalPoll(std::chrono::milliseconds interval);

  // Stops every timer; after this no tick reaches the state.
  void StopAll();

  Timer& Timer1() noexcept { return heartbeat_; }
  Timer& Timer2() noexcept { return local_poll_; }
  Timer& Timer3() noexcept { return remote_poll_; }

 private:
  void Heartbeat();
  void LocalPoll();
  void RemotePoll();

  RuntimeState& state_;
  Timer heartbeat_;
  Timer local_poll_;
  Timer remote_poll_;
};

// Loads the timer window when it is not loaded yet (its first use).
CommAndTimer& LoadCommAndTimer(RuntimeState& state);

// The local poll interval for a poll time in seconds: half of it in
// milliseconds (halves to even), or 1000 when that is below 1000 or above 60000.
std::chrono::milliseconds LocalPollInterval(double poll_seconds);

}  // namespace kvo::runtime
