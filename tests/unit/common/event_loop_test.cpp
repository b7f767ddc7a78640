// Work the loop thread puts off until no handler is below it on the stack.

#include "common/event_loop.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kvo {
namespace {

// A loop on a thread of its own.
class OutsideHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = std::thread([this] { loop_.Run(); });
  }
  void TearDown() override {
    loop_.Stop();
    thread_.join();
  }

  // Returns once every handler posted before has run.
  void Settle() {
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> settled = ran->get_future();
    loop_.Post([ran] { ran->set_value(); });
    settled.wait();
  }

  EventLoop loop_;
  std::thread thread_;
};

// Work put outside the handlers runs at once from a handler Run runs, and
// after the outer handler has returned from one a nested Poll runs.
TEST_F(OutsideHandlersTest, WorkWaitsForTheHandlerBelowIt) {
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
  Settle();
  EXPECT_EQ(*order, (std::vector<std::string>{"nested", "outer returns", "put off", "at once"}));
}

}  // namespace
}  // namespace kvo
