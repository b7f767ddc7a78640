#include "runtime/media/player_pages.h"

#include <gtest/gtest.h>

namespace kvo::runtime {
namespace {

using Standing = PlayerPages::Standing;
using Taking = PlayerPages::Taking;

class PlayerPagesTest : public ::testing::Test {
 protected:
  PlayerPagesTest() {
    pages_.now = [this] { return now_; };
  }

  static constexpr const char* kBrowser = "10.0.0.5";

  PlayerPages::Taking Take(const std::string& page, const std::string& back = "") {
    return pages_.Take(kBrowser, page, back);
  }
  Standing Report(const std::string& page, bool standing_still = false) {
    return pages_.Report(kBrowser, page, standing_still);
  }
  bool Left(const std::string& page) { return pages_.Left(kBrowser, page); }
  PlayerPages::Asked Waiting(const std::string& page) { return pages_.Waiting(kBrowser, page); }
  bool Holds(const std::string& page) const { return pages_.Holds(kBrowser, page); }
  void Pass(std::chrono::milliseconds time) { now_ += time; }

  PlayerPages pages_;
  PlayerPages::Clock::time_point now_{std::chrono::hours(1)};
};

TEST_F(PlayerPagesTest, NumbersAreDigitsThatNoOtherPageBears) {
  const std::string first = pages_.NewPage();
  EXPECT_GE(first.size(), 15u);
  EXPECT_EQ(first.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_NE(pages_.NewPage(), first);
}

// The newest page that takes the player holds it; the one before stands
// aside, and its take made again (a frame's address restored) takes nothing.
TEST_F(PlayerPagesTest, TheNewestPageTakesThePlayerOnce) {
  EXPECT_FALSE(Holds("1"));
  EXPECT_EQ(Take("1"), Taking::kTaken);
  EXPECT_EQ(Take("1"), Taking::kHeldAlready) << "its own take made again";
  EXPECT_TRUE(Holds("1"));
  EXPECT_EQ(Take("2"), Taking::kTakenFromAPlayingPage);
  EXPECT_TRUE(Holds("2"));
  EXPECT_FALSE(Holds("1"));
  EXPECT_EQ(Report("1"), Standing::kElsewhere);
  EXPECT_EQ(Report("2"), Standing::kHolds);
  EXPECT_EQ(Take("1"), Taking::kRefused);
  EXPECT_EQ(Take(""), Taking::kRefused);
  EXPECT_FALSE(pages_.Holds("10.0.0.6", "2")) << "another browser's";
}

// A page still open from before this program started reports: it holds the
// player while no page of its browser does.
TEST_F(PlayerPagesTest, APageOfBeforeTheStartHoldsThePlayerWhileNoneDoes) {
  EXPECT_EQ(Report("77"), Standing::kHolds);
  EXPECT_TRUE(Holds("77"));
  EXPECT_EQ(Report("78"), Standing::kElsewhere);
  EXPECT_EQ(Report(""), Standing::kElsewhere);
  EXPECT_EQ(pages_.Report("10.0.0.6", "", false), Standing::kElsewhere) << "a page without number holds nothing";
}

// The page that took the player goes away: after a short wait the page it
// took it from, still asking, is given it back, once; the page that left
// gets it back if it comes back within the wait.
TEST_F(PlayerPagesTest, APageThatLeavesGivesThePlayerBack) {
  Take("1");
  Take("2");
  EXPECT_FALSE(Left("1")) << "a page aside holds nothing";
  EXPECT_TRUE(Left("2"));
  EXPECT_FALSE(Waiting("1").back);
  Pass(std::chrono::milliseconds(1500));
  EXPECT_EQ(Report("2"), Standing::kHolds) << "shown again from the back/forward cache";
  EXPECT_TRUE(Left("2"));
  Pass(std::chrono::milliseconds(1000));
  EXPECT_FALSE(Waiting("1").back);
  Pass(std::chrono::milliseconds(1100));
  const PlayerPages::Asked asked = Waiting("1");
  EXPECT_TRUE(asked.back);
  EXPECT_TRUE(asked.holder_gone);
  EXPECT_TRUE(Waiting("1").back) << "asked again";
  EXPECT_FALSE(Waiting("1").holder_gone);
  EXPECT_EQ(Report("2"), Standing::kElsewhere) << "the page that left is no more";
  // The window given the player back opens the interface: its new page takes it.
  EXPECT_EQ(Take("3", "1"), Taking::kTaken);
  EXPECT_TRUE(Holds("3"));
  EXPECT_EQ(Take("2"), Taking::kRefused);
}

// A page that holds the player and falls silent (its window ended without a
// word, as it played or before its first report) is gone after a few
// seconds; one that reported a pause or a stop is not.
TEST_F(PlayerPagesTest, APageSilentWhileNotStandingStillIsGone) {
  Take("1");
  Take("2");
  Report("2", true);
  Pass(std::chrono::seconds(20));
  Waiting("1");
  EXPECT_FALSE(Waiting("1").back) << "paused";
  Report("2");
  Pass(std::chrono::seconds(4));
  EXPECT_FALSE(Waiting("1").back);
  Pass(std::chrono::seconds(2));
  EXPECT_TRUE(Waiting("1").back);

  Take("3", "1");
  Take("4");
  Pass(std::chrono::seconds(4));
  EXPECT_FALSE(Waiting("3").back);
  Pass(std::chrono::seconds(2));
  EXPECT_TRUE(Waiting("3").back) << "gone before its first report";
}

// The player goes back to the last page before the holder that still asks,
// not to one that no longer does, and only with the number it was given
// back to.
TEST_F(PlayerPagesTest, ThePlayerGoesBackToTheLastPageThatStillAsks) {
  Take("1");
  Take("2");
  Take("3");
  Take("4");
  Pass(std::chrono::seconds(1));
  EXPECT_FALSE(Waiting("2").back);
  EXPECT_FALSE(Waiting("1").back);
  Pass(std::chrono::seconds(3));  // 3 no longer asks
  EXPECT_FALSE(Waiting("2").back);
  EXPECT_TRUE(Left("4"));
  Pass(std::chrono::seconds(3));
  EXPECT_FALSE(Waiting("1").back) << "2 asks as well and took it after 1";
  EXPECT_TRUE(Waiting("2").back);
  EXPECT_EQ(Take("5", "1"), Taking::kRefused) << "given back to another page";
  EXPECT_EQ(Take("5", "2"), Taking::kTaken);
  EXPECT_EQ(Take("3"), Taking::kRefused) << "no more";
}

// A window given the player back that never takes it (closed meanwhile) is
// passed over after a while; a page that takes it meanwhile ends the return.
TEST_F(PlayerPagesTest, AReturnNotTakenIsPassedOver) {
  Take("1");
  Take("2");
  Take("3");
  Left("3");
  Pass(std::chrono::seconds(3));
  Waiting("1");
  ASSERT_TRUE(Waiting("2").back);
  for (int n = 0; n < 9; ++n) {
    Pass(std::chrono::seconds(1));
    EXPECT_FALSE(Waiting("1").back);
  }
  Pass(std::chrono::seconds(1));
  EXPECT_TRUE(Waiting("1").back);
  EXPECT_EQ(Take("9"), Taking::kTaken);
  EXPECT_EQ(Take("10", "1"), Taking::kRefused) << "another page took it meanwhile";
}

}  // namespace
}  // namespace kvo::runtime
