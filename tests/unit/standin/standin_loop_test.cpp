// The stand-ins' loop: a program that cancels its ticker and its signals as
// it closes its window runs out of work and ends.

#include "standin_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kvo::standin {
namespace {

using namespace std::chrono_literals;

// A tick whose wait has already ended when the cancel comes (the loop took
// it from the timers in the same look as other work, or the tick itself
// cancels) neither runs after the cancel nor arms the timer again.
TEST(StandinTicker, NoTickRunsOrWaitsAfterCancel) {
  const struct {
    const char* name;
    bool cancel_within_tick;
    int ticks;
  } cases[] = {{"a tick due as the cancel runs", false, 0}, {"the tick itself cancels", true, 1}};
  for (const auto& each : cases) {
    boost::asio::io_context context;
    Ticker ticker(context, 1ms);
    int ticks = 0;
    ticker.Start([&] {
      ++ticks;
      if (each.cancel_within_tick) ticker.Cancel();
    });
    if (!each.cancel_within_tick) {
      // Due before the loop runs: the loop's first look at the timers ends
      // the wait, after the cancel was queued.
      std::this_thread::sleep_for(20ms);
      boost::asio::post(context, [&] { ticker.Cancel(); });
    }
    context.run_for(10s);
    EXPECT_TRUE(context.stopped()) << each.name << ": the loop still had work";
    EXPECT_EQ(ticks, each.ticks) << each.name;
  }
}

}  // namespace
}  // namespace kvo::standin
