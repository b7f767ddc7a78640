/*
 * Checks that a held web request waits until its entry in the wait list is called, and then gets
 * its page from a builder run in a separate request context. A second thread makes that call
 * through the event loop while the test sits in Wait, and the outer request's fields must come out
 * unchanged.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/event_loop.h"
#include "common/vb_error.h"
#include "web/asp_wait.h"
#include "web_fixture.h"

namespace kvo::web {
namespace {

class AspWaitTest : public WebFixture {};

TEST_F(AspWaitTest, AReleasedHoldBuildsThePageInAContextOfItsOwn) {
  SetBuilder("R2B", [](runtime::RuntimeState&, RequestContext& r) { r.gPageBuffer.Add("held:" + r.gClientAddress); });
  // A request is being built when the held one is processed.
  FakeRequest outer;
  outer.variables["REMOTE_ADDR"] = "10.0.0.1";
  r_.gRequest = &outer;
  r_.gClientAddress = "10.0.0.1";
  r_.gPageBuffer.Add("outer page");

  FakeRequest held;
  held.query = {{"Frame", "R2B"}};
  held.variables["REMOTE_ADDR"] = "10.0.0.7";
  aspWait waiter(state_, frames_);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    loop_.Send([&] {
      ASSERT_EQ(state_.web.gAspWaitList.count("k1"), 1u);
      state_.web.gAspWaitList.at("k1")();
    });
  });
  const auto start = std::chrono::steady_clock::now();
  const std::string page = waiter.Wait(held, response_, "k1");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  releaser.join();

  EXPECT_EQ(page, "held:10.0.0.7");
  EXPECT_LT(elapsed, std::chrono::seconds(2));
  // The entry is called only after the 200 ms sleep, so a floor of 290 ms also requires Wait to go
  // on for about 90 ms after the release.
  EXPECT_GE(elapsed, std::chrono::milliseconds(290));
  EXPECT_EQ(r_.gPageBuffer.Value(), "outer page");
  EXPECT_EQ(r_.gClientAddress, "10.0.0.1");
  EXPECT_EQ(r_.gRequest, &outer);
  EXPECT_TRUE(state_.web.gAspWaitList.empty());
}

TEST_F(AspWaitTest, ReleaseOutsideAHoldFails) {
  aspWait waiter(state_, frames_);
  EXPECT_THROW(waiter.Release(), VbError);
}

}  // namespace
}  // namespace kvo::web
