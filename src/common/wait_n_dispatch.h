#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "common/sent_message_queue.h"

namespace kvo {

// A timed, cancellable wait on the owner thread of a SentMessageQueue: while it
// waits, sent messages run; posted work (timers, sockets) stays queued in the
// event loop until the wait returns. One object per waiter: a second,
// overlapping wait needs a second object.
class CWaitNDispatch {
 public:
  // Error number raised by a re-entered Wait: 0x80040000 + 1001.
  static constexpr std::int32_t kErrNotReentrant = -2147220503;

  explicit CWaitNDispatch(SentMessageQueue& queue) : queue_(queue) {}
  ~CWaitNDispatch();
  CWaitNDispatch(const CWaitNDispatch&) = delete;
  CWaitNDispatch& operator=(const CWaitNDispatch&) = delete;

  bool IsWaiting() const noexcept { return waiting_; }

  // Returns when the time has run out or Cancel was called; 0 returns at once
  // without OnTimer, as does a negative time. The remaining time is read from
  // the clock after every message that ran. Throws VbError kErrNotReentrant
  // when this object is already waiting.
  void Wait(std::int32_t wait_milliseconds);

  // Ends a running wait; without one, does nothing. Any thread.
  void Cancel();

  // Raised once at the end of every wait that ran (time-out and cancel alike).
  std::function<void()> OnTimer;

 private:
  SentMessageQueue& queue_;
  std::atomic<bool> waiting_{false};
  std::atomic<bool> cancelled_{false};
};

}  // namespace kvo
