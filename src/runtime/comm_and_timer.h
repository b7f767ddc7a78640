#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "common/event_loop.h"
#include "common/variant.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {

// The plug-in's hidden timer window: everything the plug-in does on its own
// initiative runs from its timers, on the host thread's loop.
//   Timer1          the one-minute heartbeat (web activity, remote players)
//   Timer2          the local poll: the music of a browser whose pages closed
//                   pauses, then every enabled player's GetPlayerInfo
//   Timer3          the remote poll, on while a remote player is loaded
//   CDJLoadTimeout  one-shot, 30 s: the jukebox's queued commands go out
// It is also the host's event callback (HSEvent) when setting
// HomeseerTTFCommands is on. Loaded by its first use during the start-up and
// kept until the shutdown. Every handler traps its errors, logs its name and
// goes on. Host thread only.
class CommAndTimer {
 public:
  static constexpr std::chrono::milliseconds kHeartbeatInterval{60000};
  static constexpr std::chrono::milliseconds kCDJLoadTimeout{30000};

  CommAndTimer(RuntimeState& state, EventLoop& loop);
  ~CommAndTimer();
  CommAndTimer(const CommAndTimer&) = delete;
  CommAndTimer& operator=(const CommAndTimer&) = delete;

  // The load step: heartbeat on, remote poll interval (off), and with
  // HomeseerTTFCommands on the host event callback and the jukebox control.
  void Load();

  // Sets and enables the local poll.
  void StartLocalPoll(std::chrono::milliseconds interval);

  // Stops every timer; after this no tick reaches the state.
  void StopAll();

  Timer& Timer1() noexcept { return heartbeat_; }
  Timer& Timer2() noexcept { return local_poll_; }
  Timer& Timer3() noexcept { return remote_poll_; }
  Timer& CDJLoadTimeout() noexcept { return cdj_load_timeout_; }

  // The tick handlers, as the timers run them.
  void Timer1_Timer();
  void Timer2_Timer();
  void Timer3_Timer();
  void CDJLoadTimeout_Timer();
  // The heartbeat's work: web activity counts down, the remote players'
  // heartbeat duty, and the remote poll switched on while one is loaded.
  void OneMinuteHeartbeat();
  // The host's event callback: event 2 "Track_File_Cmd" hands its text to
  // the jukebox's text commands; any other event is ignored.
  void HSEvent(const std::vector<Variant>& parms);

 private:
  class EventRelay;

  RuntimeState& state_;
  Timer heartbeat_;
  Timer local_poll_;
  Timer remote_poll_;
  Timer cdj_load_timeout_;
  std::shared_ptr<EventRelay> relay_;
};

// Loads the timer window when it is not loaded yet (its first use).
CommAndTimer& LoadCommAndTimer(RuntimeState& state);

// The local poll interval for a poll time in seconds: half of it in
// milliseconds (halves to even), or 1000 when that is below 1000 or above 60000.
std::chrono::milliseconds LocalPollInterval(double poll_seconds);

// The remote poll interval for a poll time in seconds: half of it in
// milliseconds (halves to even), at most 60000; 0 (no interval: the remote
// poll never ticks) for a poll time of 0 or below.
std::chrono::milliseconds RemotePollInterval(double poll_seconds);

}  // namespace kvo::runtime
