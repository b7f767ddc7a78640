// What the loop thread publishes between its turns: a turn counts as a
// change unless every message of its drain said it changed nothing.

#include "common/event_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kvo {
namespace {

// A loop on a thread of its own, held in one turn while the case queues.
class TurnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = std::thread([this] { loop_.Run(); });
    ChangesSoFar();  // the loop runs (and its queue has its owner)
  }
  void TearDown() override {
    loop_.Stop();
    thread_.join();
  }

  // Holds the loop in a posted handler (a turn of its own, a change) until
  // the returned promise is set.
  std::promise<void> Hold() {
    std::promise<void> release;
    auto held = std::make_shared<std::promise<void>>();
    std::future<void> holding = held->get_future();
    loop_.Post([held, released = release.get_future().share()] {
      held->set_value();
      released.wait();
    });
    holding.wait();
    return release;
  }

  // A message sent without waiting that says it changed nothing and asks to
  // publish; `published` tells whether the publish ran.
  void SendUnchanged(std::vector<std::string>& published, const std::string& name,
                     const std::function<void()>& also = {}) {
    loop_.SentQueue().SendWithoutWaiting(
        [this, &published, name, also] {
          loop_.ChangedNothing();
          loop_.AtUnchangedTurnEnd([&published, name] { published.push_back(name); });
          if (also) also();
        },
        [](std::exception_ptr) {});
  }

  // The changes once every turn queued before has ended, read by a posted
  // handler (a turn of its own, counted after it reads).
  std::uint64_t ChangesSoFar() {
    auto changes = std::make_shared<std::promise<std::uint64_t>>();
    std::future<std::uint64_t> read = changes->get_future();
    loop_.Post([this, changes] { changes->set_value(loop_.Changes()); });
    return read.get();
  }

  EventLoop loop_;
  std::thread thread_;
};

TEST_F(TurnsTest, OnlyATurnOfMessagesThatChangedNothingLeavesTheChangesAndPublishes) {
  std::vector<std::string> published;

  // A drain of two messages that changed nothing: no change; both publish.
  std::uint64_t before = ChangesSoFar();
  std::promise<void> release = Hold();
  SendUnchanged(published, "first");
  SendUnchanged(published, "second");
  release.set_value();
  EXPECT_EQ(ChangesSoFar(), before + 2);  // the reading turn and the hold
  EXPECT_EQ(published, (std::vector<std::string>{"first", "second"}));

  // A message that changed something after one that did not, in one drain:
  // a change, and nothing published.
  published.clear();
  before = ChangesSoFar();
  release = Hold();
  SendUnchanged(published, "dropped");
  loop_.SentQueue().SendWithoutWaiting([] {}, [](std::exception_ptr) {});
  release.set_value();
  EXPECT_EQ(ChangesSoFar(), before + 3);
  EXPECT_TRUE(published.empty());

  // Work run within the message (pending events let run): a change.
  before = ChangesSoFar();
  std::promise<void> ran;
  SendUnchanged(published, "nested", [this, &ran] {
    loop_.Post([] {});
    loop_.Poll();
    ran.set_value();
  });
  ran.get_future().wait();  // the reading turn comes after, not within the Poll
  EXPECT_EQ(ChangesSoFar(), before + 2);
  EXPECT_TRUE(published.empty());
}

// Changes is read on any thread while the loop runs its turns.
// Work put outside the handlers runs at once from a handler Run runs, and
// after the outer handler has returned from one a nested Poll runs.
TEST_F(TurnsTest, WorkOutsideHandlersWaitsForTheHandlerBelowIt) {
  auto order = std::make_shared<std::vector<std::string>>();
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  loop_.Post([this, order, done] {
    loop_.Post([this, order] {
      loop_.OutsideHandlers([order] { order->push_back("put off"); });
      order->push_back("nested");
    });
    loop_.Poll();
    order->push_back("outer returns");
    loop_.Post([this, order, done] {
      loop_.OutsideHandlers([order] { order->push_back("at once"); });
      done->set_value();
    });
  });
  finished.wait();
  ChangesSoFar();
  EXPECT_EQ(*order, (std::vector<std::string>{"nested", "outer returns", "put off", "at once"}));
}

TEST_F(TurnsTest, ChangesIsReadFromAnyThread) {
  const std::uint64_t seen = loop_.Changes();
  for (int i = 0; i < 100; ++i) loop_.Post([] {});
  std::uint64_t last = seen;
  for (int i = 0; i < 1000 && last < seen + 100; ++i) last = std::max(last, loop_.Changes());
  EXPECT_GE(ChangesSoFar(), seen + 100);
}

}  // namespace
}  // namespace kvo
