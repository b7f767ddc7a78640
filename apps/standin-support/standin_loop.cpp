/*
 * Runs repeated work and the wait for a stop signal as handlers on the caller's io_context. A
 * Ticker arms its timer again after each tick.
 */
#include "standin_loop.h"

#include <csignal>
#include <utility>

namespace kvo::standin {

Ticker::Ticker(boost::asio::io_context& context, std::chrono::milliseconds interval)
    : timer_(context), interval_(interval) {}

void Ticker::Start(std::function<void()> tick) {
  tick_ = std::move(tick);
  cancelled_ = false;
  Wait();
}

void Ticker::Wait() {
  // The interval counts from the end of the previous tick, so slow work delays the next one.
  timer_.expires_after(interval_);
  timer_.async_wait([this](const boost::system::error_code& error) {
    // A wait that ended before Cancel still completes without an error.
    if (error || cancelled_) return;
    tick_();
    // The tick itself may have called Cancel.
    if (!cancelled_) Wait();
  });
}

void Ticker::Cancel() {
  cancelled_ = true;
  timer_.cancel();
}

StopSignals::StopSignals(boost::asio::io_context& context) : signals_(context, SIGINT, SIGTERM) {}

void StopSignals::Wait(std::function<void()> stop) {
  signals_.async_wait([stop = std::move(stop)](const boost::system::error_code& error, int) {
    if (!error) stop();
  });
}

void StopSignals::Cancel() {
  boost::system::error_code ignored;
  signals_.clear(ignored);
  signals_.cancel(ignored);
}

}  // namespace kvo::standin
