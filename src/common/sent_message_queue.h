#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/folder_watch.h"

namespace kvo {

// The hand-over by which another thread has work run on the host thread (the
// others are listed with the threads, kvohost/kvo_host.h).
// Another thread *sends* a message (a call to run on the owner thread) and
// blocks until the owner has run it, the way a sent window message behaves.
// The owner runs messages from its event loop (Drain) or inside a
// message-letting wait (CWaitNDispatch), which runs sent messages only.
class SentMessageQueue {
 public:
  using Message = std::function<void()>;
  // Told why a message sent without waiting did not run to its end.
  using Failed = std::function<void(std::exception_ptr)>;
  using Clock = std::chrono::steady_clock;

  SentMessageQueue();
  ~SentMessageQueue();
  SentMessageQueue(const SentMessageQueue&) = delete;
  SentMessageQueue& operator=(const SentMessageQueue&) = delete;

  // Makes the calling thread the owner. Any thread may call.
  void BindToCurrentThread();
  bool IsOwnerThread() const;

  // Called by Send after queueing, on the sender's thread, so that the owner's
  // loop schedules a Drain. Set before other threads start sending.
  void SetWakeHook(std::function<void()> hook);

  // Runs `message` on the owner thread and returns when it has run; an
  // exception it throws is rethrown here. Called on the owner thread itself,
  // it runs the message at once. Throws std::runtime_error once closed.
  void Send(Message message);

  // Queues `message` to run on the owner thread, like Send, and returns at
  // once: the message itself passes its result on. When it throws, or the
  // queue is closed before it runs, `failed` gets the error instead (on the
  // owner thread, or on the thread that closes or sends). Any thread but the
  // owner's.
  void SendWithoutWaiting(Message message, Failed failed);

  // Owner thread: runs every queued message; returns how many ran. With a
  // set of watches, each message runs within a look of the set taken after
  // it was sent (one look for all the messages sent before it).
  std::size_t Drain();
  // The owner thread's folder watches (null: none). Owner thread, before
  // any Drain.
  void SetWatches(FolderWatchSet* watches) noexcept { watches_ = watches; }

  // Owner thread: blocks until a message is queued, `deadline` passes, or
  // `stop()` is true (checked under the queue's lock after every Notify);
  // then, with watches, has the look the owner runs within look again.
  void WaitUntil(Clock::time_point deadline, const std::function<bool()>& stop);

  // Wakes a WaitUntil so that it re-checks its stop condition. Any thread.
  void Notify();

  // Refuses new messages and fails the queued ones. Any thread.
  void Close();

 private:
  struct Pending;

  // Owner thread, within Drain: hands a message's error to its `failed`.
  void TellFailure(Pending& pending);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Pending>> queue_;
  std::function<void()> wake_hook_;
  std::thread::id owner_;
  bool closed_ = false;
  // A Drain is taking messages: it looks at the queue again before it ends.
  bool draining_ = false;
  std::uint64_t sent_ = 0;  // messages queued so far, each numbered so
  FolderWatchSet* watches_ = nullptr;
};

}  // namespace kvo
