#include "standin_loop.h"

#include <csignal>
#include <utility>

namespace kvo::standin {

Ticker::Ticker(boost::asio::io_context& context, std::chrono::milliseconds interval)
    : timer_(context), interval_(interval) {}

void Ticker::Start(std::function<void()> tick) {
  tick_ = std::move(tick);
  Wait();
}

void Ticker::Wait() {
  timer_.expires_after(interval_);
  timer_.async_wait([this](const boost::system::error_code& error) {
    if (error) return;
    tick_();
    Wait();
  });
}

void Ticker::Cancel() { timer_.cancel(); }

StopSignals::StopSignals(boost::asio::io_context& context) : signals_(context, SIGINT, SIGTERM) {}

void StopSignals::Wait(std::function<void()> stop) {
  signals_.async_wait([stop = std::move(stop)](const boost::system::error_code& error, int) {
    if (!error) stop();
  });
}

void StopSignals::Cancel() { signals_.cancel(); }

}  // namespace kvo::standin
