/*
 * Drives one thread's events through an io_context. Posted work runs as handlers, and a message
 * sent from another thread wakes the loop with a posted handler that drains the queue. Poll runs
 * pending handlers inside a running one and counts its nesting, so that OutsideHandlers can put
 * work off until control is back in Run. Timer and ReadableWatch keep their state in a shared
 * block, because a completed wait may still be queued when its owner is destroyed.
 */
#include "common/event_loop.h"

#include <fcntl.h>

#include <vector>

#include "common/asio.h"

namespace kvo {

// The context is declared first and so destroyed last, after the guard, the watches and the queue
// that points to them. The guard keeps Run waiting when nothing is pending.
struct EventLoop::Impl {
  boost::asio::io_context context;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
  FolderWatchSet watches;
  SentMessageQueue sent;

  // The rest belongs to the loop thread.
  int polling = 0;                             // nested Polls running
  std::vector<std::function<void()>> put_off;  // work put off until no handler runs
};

EventLoop::EventLoop() : impl_(std::make_unique<Impl>()) {
  impl_->sent.SetWatches(&impl_->watches);
  impl_->sent.SetWakeHook([this] { boost::asio::post(impl_->context, [this] { impl_->sent.Drain(); }); });
}

EventLoop::~EventLoop() {
  impl_->sent.Close();
  // The hook captures this loop, so it is dropped before the members go.
  impl_->sent.SetWakeHook({});
}

boost::asio::io_context& EventLoop::Context() noexcept { return impl_->context; }
SentMessageQueue& EventLoop::SentQueue() noexcept { return impl_->sent; }
FolderWatchSet& EventLoop::Watches() noexcept { return impl_->watches; }

void EventLoop::Post(std::function<void()> work) { boost::asio::post(impl_->context, std::move(work)); }

void EventLoop::Run() {
  Impl& loop = *impl_;
  loop.sent.BindToCurrentThread();
  loop.context.restart();
  // One handler at a time, so that work put off by a handler that a nested
  // Poll ran runs as soon as the handler below it has returned.
  while (loop.context.run_one() > 0) {
    std::vector<std::function<void()>> put_off;
    // Swapped out first, since this work may itself Poll and so add to the list while it is being
    // walked.
    put_off.swap(loop.put_off);
    for (auto& work : put_off) work();
  }
}

void EventLoop::Stop() {
  impl_->sent.Close();
  impl_->work.reset();
  impl_->context.stop();
}

void EventLoop::Poll() {
  Impl& loop = *impl_;
  ++loop.polling;
  // Lowers the count on every way out, including the early return and a handler that throws.
  struct Done {
    int& polling;
    ~Done() { --polling; }
  } done{loop.polling};
  loop.sent.Drain();
  loop.context.poll();
  // After Stop the guard is released and the context must stay stopped: a restart here would let
  // Run, further down the stack, go on with handlers still pending.
  if (loop.context.stopped() && !loop.work.owns_work()) return;
  loop.context.restart();
}

void EventLoop::OutsideHandlers(std::function<void()> work) {
  if (impl_->polling > 0) {
    impl_->put_off.push_back(std::move(work));
  } else {
    work();
  }
}

struct Timer::Impl : std::enable_shared_from_this<Timer::Impl> {
  Impl(EventLoop& loop, std::function<void()> tick) : timer(loop.Context()), on_tick(std::move(tick)) {}

  void Arm() {
    Cancel();
    if (!enabled || interval.count() <= 0) return;
    Schedule(generation);
  }

  // Drops the pending tick: a wait already completed sees the new generation
  // and does nothing. Cancelling a timer fails only on a broken reactor, and
  // then the generation still keeps the tick from running.
  void Cancel() noexcept {
    ++generation;
    boost::system::error_code ignored;
    timer.cancel(ignored);
  }

  void Schedule(unsigned armed_generation) {
    timer.expires_after(interval);
    timer.async_wait([weak = weak_from_this(), armed_generation](const boost::system::error_code& error) {
      const auto self = weak.lock();
      if (error == boost::asio::error::operation_aborted || !self || self->generation != armed_generation) return;
      // The next wait is set before the handler runs, so a handler that changes the interval or
      // disables the timer cancels it. In the other order, this call would replace the handler's
      // new wait with one of an old generation, which would not tick. `self` keeps the block alive
      // if the handler destroys the Timer.
      self->Schedule(armed_generation);
      self->on_tick();
    });
  }

  boost::asio::steady_timer timer;
  std::function<void()> on_tick;
  std::chrono::milliseconds interval{0};
  bool enabled = false;
  unsigned generation = 0;
};

Timer::Timer(EventLoop& loop, std::function<void()> on_tick)
    : impl_(std::make_shared<Impl>(loop, std::move(on_tick))) {}

Timer::~Timer() {
  impl_->enabled = false;
  impl_->Cancel();
}

void Timer::SetInterval(std::chrono::milliseconds interval) {
  impl_->interval = interval;
  impl_->Arm();
}

std::chrono::milliseconds Timer::Interval() const noexcept { return impl_->interval; }

void Timer::SetEnabled(bool enabled) {
  // Enabling a timer already enabled does not restart its count, whereas SetInterval does so even
  // for an unchanged interval.
  if (impl_->enabled == enabled) return;
  impl_->enabled = enabled;
  impl_->Arm();
}

bool Timer::Enabled() const noexcept { return impl_->enabled; }

struct ReadableWatch::Impl {
  explicit Impl(boost::asio::io_context& context) : descriptor(context) {}
  boost::asio::posix::stream_descriptor descriptor;  // the copy
  std::function<void()> ready;
  bool cancelled = false;
};

ReadableWatch::ReadableWatch(boost::asio::io_context& context, int descriptor, std::function<void()> ready)
    : impl_(std::make_shared<Impl>(context)) {
  impl_->ready = std::move(ready);
  // The stream_descriptor closes what it holds, so it gets a copy and the caller's descriptor
  // stays open.
  const int copy = descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
  if (copy < 0) {
    // Posted rather than called, so that `ready` does not run inside the constructor.
    boost::asio::post(context, [impl = impl_] {
      if (!impl->cancelled) impl->ready();
    });
    return;
  }
  impl_->descriptor.assign(copy);
  impl_->descriptor.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                               [impl = impl_](const boost::system::error_code& error) {
                                 if (error == boost::asio::error::operation_aborted || impl->cancelled) return;
                                 impl->ready();
                               });
}

ReadableWatch::~ReadableWatch() {
  // Closing cannot recall a handler that is already queued; the flag makes it do nothing.
  impl_->cancelled = true;
  boost::system::error_code ignored;
  impl_->descriptor.close(ignored);
}

}  // namespace kvo
