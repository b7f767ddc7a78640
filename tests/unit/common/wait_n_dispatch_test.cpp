/*
 * Times real waits against a steady clock while other threads send work to the waiting thread. The
 * queue is bound to the test's thread first, then a helper thread calls Send and the work runs
 * inside Wait. The tests separate sent work, which runs during the wait, from posted work and
 * timers, which are held until the loop is polled. Lower time limits are a few milliseconds short
 * of the wait, and upper ones are wide, to tolerate scheduling.
 */
#include "common/wait_n_dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/event_loop.h"
#include "common/vb_error.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(CWaitNDispatch, ZeroReturnsAtOnceWithoutOnTimer) {
  SentMessageQueue queue;
  CWaitNDispatch wait(queue);
  int timers = 0;
  wait.OnTimer = [&] { ++timers; };
  const auto start = Clock::now();
  wait.Wait(0);
  EXPECT_LT(ElapsedMs(start), 50);
  EXPECT_EQ(timers, 0);
}

TEST(CWaitNDispatch, TimesOutOnceAndRaisesOnTimer) {
  SentMessageQueue queue;
  CWaitNDispatch wait(queue);
  int timers = 0;
  wait.OnTimer = [&] { ++timers; };
  const auto start = Clock::now();
  wait.Wait(200);
  EXPECT_GE(ElapsedMs(start), 195);
  EXPECT_LT(ElapsedMs(start), 1000);
  EXPECT_EQ(timers, 1);
  EXPECT_FALSE(wait.IsWaiting());
}

// A stream of sent messages must not keep the wait alive past its deadline,
// and each message runs during the wait, on the waiting thread.
TEST(CWaitNDispatch, SentMessagesRunDuringTheWaitAndDeadlineHolds) {
  EventLoop loop;
  loop.SentQueue().BindToCurrentThread();
  const auto waiter = std::this_thread::get_id();
  // Both flags are shared by two threads, hence atomic: the sent closure counts on the waiting
  // thread, and the sender reads stop on its own.
  std::atomic<int> ran{0};
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    while (!stop) {
      try {
        loop.Send([&] {
          EXPECT_EQ(std::this_thread::get_id(), waiter);
          ++ran;
        });
      } catch (...) {
        // An error from Send ends the sender; left to escape the thread function, it would
        // terminate the program.
        return;
      }
      std::this_thread::sleep_for(5ms);
    }
  });
  CWaitNDispatch wait(loop.SentQueue());
  const auto start = Clock::now();
  wait.Wait(300);
  const long elapsed = ElapsedMs(start);
  // Once the wait is over this thread runs no more sent messages, so the loop is stopped before
  // the join, for a sender that may still be inside Send.
  stop = true;
  loop.Stop();
  sender.join();
  EXPECT_GE(elapsed, 295);
  EXPECT_LT(elapsed, 1000);
  // With 5 ms between sends, 300 ms leaves room for about 60 messages; more than five is enough to
  // show a stream.
  EXPECT_GT(ran.load(), 5);
}

TEST(CWaitNDispatch, PostedWorkAndTimersWaitUntilTheWaitEnds) {
  EventLoop loop;
  loop.SentQueue().BindToCurrentThread();
  bool posted_ran = false;
  int ticks = 0;
  Timer timer(loop, [&] { ++ticks; });
  timer.SetInterval(10ms);
  timer.SetEnabled(true);
  loop.Post([&] { posted_ran = true; });
  CWaitNDispatch wait(loop.SentQueue());
  wait.Wait(100);
  EXPECT_FALSE(posted_ran);
  EXPECT_EQ(ticks, 0);
  // The timer fell due after 10 ms, yet it ticks only here, together with the posted closure.
  loop.Poll();
  EXPECT_TRUE(posted_ran);
  EXPECT_GE(ticks, 1);
}

TEST(CWaitNDispatch, CancelFromASentMessageEndsTheWait) {
  EventLoop loop;
  loop.SentQueue().BindToCurrentThread();
  CWaitNDispatch wait(loop.SentQueue());
  int timers = 0;
  wait.OnTimer = [&] { ++timers; };
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    loop.Send([&] { wait.Cancel(); });
  });
  const auto start = Clock::now();
  wait.Wait(5000);
  canceller.join();
  EXPECT_LT(ElapsedMs(start), 1000);
  // A cancelled wait raises OnTimer too, just as one that ran out does.
  EXPECT_EQ(timers, 1);
}

TEST(CWaitNDispatch, CancelWithoutWaitDoesNotShortenTheNext) {
  SentMessageQueue queue;
  CWaitNDispatch wait(queue);
  // A cancel is not kept for later: the wait that follows still takes its full 100 ms.
  wait.Cancel();
  const auto start = Clock::now();
  wait.Wait(100);
  EXPECT_GE(ElapsedMs(start), 95);
}

TEST(CWaitNDispatch, ReentryRaisesAndLeavesTheRunningWait) {
  EventLoop loop;
  loop.SentQueue().BindToCurrentThread();
  CWaitNDispatch wait(loop.SentQueue());
  // A plain integer is enough, because the sent closure that writes it runs on this thread, inside
  // the outer wait.
  std::int32_t error = 0;
  std::thread other([&] {
    std::this_thread::sleep_for(30ms);
    loop.Send([&] {
      try {
        // This call is nested in the 150 ms wait on the same object. It must raise, and must not
        // replace the outer deadline with its own 10 ms.
        wait.Wait(10);
      } catch (const VbError& e) {
        error = e.Number();
      }
    });
  });
  const auto start = Clock::now();
  wait.Wait(150);
  other.join();
  EXPECT_EQ(error, CWaitNDispatch::kErrNotReentrant);
  EXPECT_GE(ElapsedMs(start), 145);
}

}  // namespace
}  // namespace kvo
