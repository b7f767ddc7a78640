/*
 * Runs a queue's sent messages on the waiting thread until a deadline passes or Cancel sets a flag
 * and wakes the queue.
 */
#include "common/wait_n_dispatch.h"

#include <chrono>

#include "common/vb_error.h"

namespace kvo {

CWaitNDispatch::~CWaitNDispatch() { Cancel(); }

void CWaitNDispatch::Wait(std::int32_t wait_milliseconds) {
  if (wait_milliseconds <= 0) return;
  if (waiting_) {
    throw VbError(kErrNotReentrant,
                  "This function is not reentrant. If you want to wait for a second period use a new object",
                  "CWaitNDispatch");
  }
  waiting_ = true;
  cancelled_ = false;
  // The deadline is fixed once, so messages that run use up the wait instead of extending it.
  const auto end = SentMessageQueue::Clock::now() + std::chrono::milliseconds(wait_milliseconds);
  try {
    while (!cancelled_ && SentMessageQueue::Clock::now() < end) {
      queue_.WaitUntil(end, [this] { return cancelled_.load(); });
      queue_.Drain();
    }
  } catch (...) {
    waiting_ = false;
    throw;
  }
  // waiting_ is still set here, so a handler that starts another wait on this object gets
  // kErrNotReentrant.
  if (OnTimer) OnTimer();
  waiting_ = false;
}

void CWaitNDispatch::Cancel() {
  if (!waiting_) return;
  cancelled_ = true;
  queue_.Notify();
}

}  // namespace kvo
