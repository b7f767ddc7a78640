#pragma once

// The loop of a stand-in program, on the program's io_context: work that
// runs at a fixed interval, and the signals that end the program. Include
// only in a stand-in's main (it brings in Asio).

#include <chrono>
#include <functional>

#include "common/asio.h"

namespace kvo::standin {

// A tick at a fixed interval.
class Ticker {
 public:
  Ticker(boost::asio::io_context& context, std::chrono::milliseconds interval);
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Runs `tick` each time the interval has passed, until Cancel().
  void Start(std::function<void()> tick);
  // No tick runs after it, not even one already due (whose wait ended
  // before the cancel reached it), nor is the timer armed again: a loop
  // with nothing else to do ends.
  void Cancel();

 private:
  void Wait();

  boost::asio::steady_timer timer_;
  std::chrono::milliseconds interval_;
  std::function<void()> tick_;
  bool cancelled_ = false;
};

// SIGINT and SIGTERM, which end the program.
class StopSignals {
 public:
  explicit StopSignals(boost::asio::io_context& context);
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Calls `stop` once either signal arrives, unless Cancel() comes first.
  void Wait(std::function<void()> stop);
  // Stops waiting and gives both signals back their default action: a
  // program on its way out still ends at SIGTERM, should anything keep its
  // loop running.
  void Cancel();

 private:
  boost::asio::signal_set signals_;
};

}  // namespace kvo::standin
