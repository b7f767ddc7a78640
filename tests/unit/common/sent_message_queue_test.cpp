// Sent messages whose senders do not wait.

#include "common/sent_message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/event_loop.h"
#include "common/wait_n_dispatch.h"

namespace kvo {
namespace {

std::string ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Senders return before their messages run; the messages run on the owner
// thread, each sender's in its order, inside a message-letting wait as well
// as from the loop.
TEST(SentMessageQueueTest, MessagesSentWithoutWaitingRunOnTheOwnerInOrder) {
  EventLoop loop;
  std::promise<std::thread::id> owner_known;
  std::thread owner([&] {
    loop.Post([&] {
      owner_known.set_value(std::this_thread::get_id());
      CWaitNDispatch wait(loop.SentQueue());
      wait.Wait(50);  // some messages run here, the rest from the loop
    });
    loop.Run();
  });
  const std::thread::id owner_id = owner_known.get_future().get();

  constexpr int kSenders = 4;
  constexpr int kEach = 500;
  std::vector<std::vector<int>> seen(kSenders);
  std::atomic<int> elsewhere{0};
  std::atomic<int> failures{0};
  std::promise<void> all_ran;
  std::atomic<int> left{kSenders * kEach};
  std::vector<std::thread> senders;
  for (int sender = 0; sender < kSenders; ++sender) {
    senders.emplace_back([&, sender] {
      for (int i = 0; i < kEach; ++i) {
        loop.SentQueue().SendWithoutWaiting(
            [&, sender, i] {
              if (std::this_thread::get_id() != owner_id) ++elsewhere;
              seen[sender].push_back(i);
              if (--left == 0) all_ran.set_value();
            },
            [&](std::exception_ptr) { ++failures; });
      }
    });
  }
  for (auto& sender : senders) sender.join();
  all_ran.get_future().get();
  loop.Stop();
  owner.join();

  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(failures, 0);
  for (const auto& order : seen) {
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(order[i], i);
  }
}

// A message that throws, one queued when the queue closes and one sent
// after: each tells its `failed` once and no message runs twice.
TEST(SentMessageQueueTest, FailuresReachTheSender) {
  SentMessageQueue queue;
  std::vector<std::string> failed;
  int ran = 0;
  const auto fail = [&](std::exception_ptr error) { failed.push_back(ErrorText(error)); };
  std::thread other([&] {
    queue.SendWithoutWaiting([] { throw std::runtime_error("broken"); }, fail);
    queue.SendWithoutWaiting([&] { ++ran; }, fail);
  });
  other.join();
  EXPECT_EQ(queue.Drain(), 2u);
  EXPECT_EQ(ran, 1);
  ASSERT_EQ(failed, std::vector<std::string>{"broken"});

  std::thread late([&] { queue.SendWithoutWaiting([&] { ++ran; }, fail); });
  late.join();
  queue.Close();
  std::thread closed([&] { queue.SendWithoutWaiting([&] { ++ran; }, fail); });
  closed.join();
  EXPECT_EQ(queue.Drain(), 0u);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(failed, (std::vector<std::string>{"broken", "the host thread stopped before the call ran",
                                              "the host thread no longer accepts calls"}));
}

// The owner is woken for the first message of an empty queue only: not for
// one that finds messages queued, nor for one sent while a Drain is at work
// (that Drain runs it); once the Drain has ended, or left through a `failed`
// that throws, the next message wakes the owner again.
TEST(SentMessageQueueTest, TheOwnerIsWokenOnlyWhenNoDrainWillTakeTheMessage) {
  SentMessageQueue queue;
  int wakes = 0;
  queue.SetWakeHook([&] { ++wakes; });
  int ran = 0;
  const auto ignore = [](std::exception_ptr) {};
  const auto send_from_another_thread = [&](SentMessageQueue::Message message, SentMessageQueue::Failed failed) {
    std::thread([&] { queue.SendWithoutWaiting(std::move(message), std::move(failed)); }).join();
  };
  send_from_another_thread([&] { ++ran; }, ignore);
  send_from_another_thread([&] { send_from_another_thread([&] { ++ran; }, ignore); }, ignore);
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(queue.Drain(), 3u);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(wakes, 1);

  send_from_another_thread([&] { ++ran; }, ignore);
  EXPECT_EQ(wakes, 2);
  send_from_another_thread([] { throw std::runtime_error("broken"); },
                           [](std::exception_ptr) { throw std::runtime_error("the failure cannot be told"); });
  EXPECT_THROW(queue.Drain(), std::runtime_error);
  EXPECT_EQ(ran, 3);
  send_from_another_thread([&] { ++ran; }, ignore);
  EXPECT_EQ(wakes, 3);
  EXPECT_EQ(queue.Drain(), 1u);
  EXPECT_EQ(ran, 4);
}

}  // namespace
}  // namespace kvo
