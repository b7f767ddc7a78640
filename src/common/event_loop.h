#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/sent_message_queue.h"

namespace boost::asio {
class io_context;
}

namespace kvo {

// The host thread's loop: posted work (timers, sockets, notifications) runs as
// handlers of one io_context; messages sent from other threads run through the
// SentMessageQueue, drained by the loop. Everything but Post, Send and Stop
// must be called on the loop's own thread.
class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  boost::asio::io_context& Context() noexcept;
  SentMessageQueue& SentQueue() noexcept;
  // The loop thread's folder watches: a watch of the set that is asked
  // while a sent message runs costs no system call until its folder
  // changes (FolderWatchSet).
  FolderWatchSet& Watches() noexcept;

  // Queues work for the loop. Any thread.
  void Post(std::function<void()> work);

  // Runs `message` on the loop thread and waits for it. Any thread.
  void Send(SentMessageQueue::Message message) { SentQueue().Send(std::move(message)); }

  // Runs the loop on the calling thread, which becomes the loop thread, until Stop.
  void Run();

  // Ends Run; queued sent messages fail. Any thread.
  void Stop();

  // Lets pending events run: the handlers that are ready and the sent
  // messages, once, without blocking.
  void Poll();

  // Loop thread: runs `work` when no handler is below it on the stack: at
  // once from a handler Run runs directly, else (from a handler a Poll runs,
  // inside another handler) as the outer handler's turn ends. For work that
  // ends what a running handler still uses (the plug-ins' shutdown).
  void OutsideHandlers(std::function<void()> work);

  // ---- Snapshots the loop thread publishes for other threads.
  // The loop thread owns what it serves; another thread may answer from an
  // immutable snapshot of it, made by the loop thread, while nothing has
  // changed since. A turn of Run is one handler run to its end, with the
  // work nested in it; each turn counts as a change, but a turn of sent
  // messages each of which said ChangedNothing (run directly by the turn's
  // drain, with no other work nested in the turn). A snapshot made in a
  // turn is published as that turn ends unchanged (AtUnchangedTurnEnd) and
  // is current while Changes() stays what it was then; another thread that
  // reads it while a later turn runs answers as if before that turn.

  // The changes so far. Any thread.
  std::uint64_t Changes() const noexcept;
  // Loop thread, within a sent message: the message changed nothing that a
  // snapshot holds. Counts only for a message that the turn's own drain runs.
  void ChangedNothing();
  // Loop thread, within a turn of Run: `publish` runs on the loop thread as
  // the turn ends, when it ends without a change (Changes() then as during
  // the turn); else it is dropped. Also dropped outside a turn of Run.
  void AtUnchangedTurnEnd(std::function<void()> publish);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A repeating timer on the loop, shaped like a window timer: an interval in
// milliseconds and an enabled flag; each tick runs the handler on the loop
// thread. Destroying the timer cancels it.
class Timer {
 public:
  Timer(EventLoop& loop, std::function<void()> on_tick);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Restarts the count when the timer is enabled. Non-positive intervals stop it.
  void SetInterval(std::chrono::milliseconds interval);
  std::chrono::milliseconds Interval() const noexcept;

  void SetEnabled(bool enabled);
  bool Enabled() const noexcept;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kvo
