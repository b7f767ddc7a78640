#pragma once

#include <chrono>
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
  // inside another handler) once the outer handler has returned. For work that
  // ends what a running handler still uses (the plug-ins' shutdown).
  void OutsideHandlers(std::function<void()> work);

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

// Runs `ready` on the io_context's thread, once, when `descriptor` can be
// read without waiting: a copy of the descriptor is waited on, and the
// caller reads its own. Without a descriptor (-1, or none to spare for the
// copy) `ready` is posted at once. Destroying the watch cancels it (`ready`
// then never runs; a watch may be destroyed by its own `ready`). Made and
// destroyed on the io_context's thread.
class ReadableWatch {
 public:
  ReadableWatch(boost::asio::io_context& context, int descriptor, std::function<void()> ready);
  ~ReadableWatch();
  ReadableWatch(const ReadableWatch&) = delete;
  ReadableWatch& operator=(const ReadableWatch&) = delete;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kvo
