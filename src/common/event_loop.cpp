#include "common/event_loop.h"

#include <atomic>
#include <vector>

#include "common/asio.h"
#include "common/trap.h"

namespace kvo {

struct EventLoop::Impl {
  boost::asio::io_context context;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
  FolderWatchSet watches;
  SentMessageQueue sent;
  std::atomic<std::uint64_t> changes{0};

  // The rest belongs to the loop thread.
  bool in_turn = false;              // Run is running a turn
  bool drain_turn = false;           // the turn's handler is the sent queue's drain
  int polling = 0;                   // nested Polls running
  std::uint64_t nested = 0;          // handlers run by nested Polls
  std::uint64_t unchanged = 0;       // messages that said ChangedNothing
  std::uint64_t last_unchanged = 0;  // the message that said it last (its Started())
  std::vector<std::function<void()>> at_unchanged_end;
  std::vector<std::function<void()>> after_turn;  // work put off until no handler runs

  // Work begun so far: sent messages and nested handlers.
  std::uint64_t Work() const noexcept { return sent.Started() + nested; }

  void EndTurn(bool unchanged_turn) {
    std::vector<std::function<void()>> publish;
    publish.swap(at_unchanged_end);
    if (!unchanged_turn) {
      changes.fetch_add(1, std::memory_order_acq_rel);
      return;
    }
    // A snapshot that cannot be made is not published: the other threads
    // then ask the loop.
    for (auto& each : publish) RunTrapped(each, [](const std::exception&) {});
  }
};

EventLoop::EventLoop() : impl_(std::make_unique<Impl>()) {
  impl_->sent.SetWatches(&impl_->watches);
  impl_->sent.SetWakeHook([this] {
    boost::asio::post(impl_->context, [this] {
      impl_->drain_turn = impl_->in_turn && impl_->polling == 0;
      impl_->sent.Drain();
    });
  });
}

EventLoop::~EventLoop() {
  impl_->sent.Close();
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
  for (;;) {
    const std::uint64_t work_before = loop.Work();
    const std::uint64_t unchanged_before = loop.unchanged;
    loop.in_turn = true;
    loop.drain_turn = false;
    std::size_t ran = 0;
    try {
      ran = loop.context.run_one();
    } catch (...) {
      loop.in_turn = false;
      loop.EndTurn(false);
      throw;
    }
    loop.in_turn = false;
    if (ran == 0) return;
    loop.EndTurn(loop.drain_turn && loop.Work() - work_before == loop.unchanged - unchanged_before);
    std::vector<std::function<void()>> put_off;
    put_off.swap(loop.after_turn);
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
  struct Done {
    int& polling;
    ~Done() { --polling; }
  } done{loop.polling};
  loop.sent.Drain();
  while (loop.context.poll_one() > 0) ++loop.nested;
  if (loop.context.stopped() && !loop.work.owns_work()) return;
  loop.context.restart();
}

std::uint64_t EventLoop::Changes() const noexcept { return impl_->changes.load(std::memory_order_acquire); }

void EventLoop::ChangedNothing() {
  Impl& loop = *impl_;
  if (!loop.in_turn || !loop.drain_turn || loop.polling > 0 || loop.sent.Running() != 1) return;
  if (loop.last_unchanged == loop.sent.Started()) return;  // once for each message
  loop.last_unchanged = loop.sent.Started();
  ++loop.unchanged;
}

void EventLoop::OutsideHandlers(std::function<void()> work) {
  if (impl_->polling > 0) {
    impl_->after_turn.push_back(std::move(work));
  } else {
    work();
  }
}

void EventLoop::AtUnchangedTurnEnd(std::function<void()> publish) {
  if (impl_->in_turn) impl_->at_unchanged_end.push_back(std::move(publish));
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
  if (impl_->enabled == enabled) return;
  impl_->enabled = enabled;
  impl_->Arm();
}

bool Timer::Enabled() const noexcept { return impl_->enabled; }

}  // namespace kvo
