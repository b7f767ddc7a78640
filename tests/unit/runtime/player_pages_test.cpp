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

  PlayerPages::Taking Take(const std::string& page, const std::string& before = "", bool again = false) {
    return pages_.Take(kBrowser, page, before, again);
  }
  std::vector<std::string> TakeClosed() { return pages_.TakeClosed(); }
  bool Claim(const std::string& page) { return pages_.Claim(kBrowser, page); }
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
  const std::string first = pages_.NewPage(kBrowser);
  EXPECT_GE(first.size(), 15u);
  EXPECT_EQ(first.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_NE(pages_.NewPage(kBrowser), first);
}

// The browser's first page takes the player as it loads; a page that loads
// while another holds it takes nothing, however long the holder is silent
// (its browser frozen, its scripts held, gone without a word): the pages
// that wait hear that it is silent, and only the household's click moves
// the player. A take made again by the holder holds it still.
TEST_F(PlayerPagesTest, APageTakesThePlayerAsItLoadsOnlyWhenNoPageHoldsIt) {
  EXPECT_FALSE(Holds("1"));
  EXPECT_EQ(Take("1"), Taking::kTaken);
  EXPECT_EQ(Take("1"), Taking::kHeldAlready) << "its own take made again";
  EXPECT_TRUE(Holds("1"));
  EXPECT_EQ(Take("2"), Taking::kRefused);
  EXPECT_EQ(Take("3", "7"), Taking::kRefused) << "its tab showed another page before";
  EXPECT_EQ(Take("4", "1"), Taking::kRefused) << "a tab with a copy of the holder's storage, the holder shown";
  EXPECT_EQ(Take(""), Taking::kRefused);
  EXPECT_TRUE(Holds("1"));
  EXPECT_FALSE(Waiting("2").silent);
  for (const bool standing_still : {false, true}) {
    Report("1", standing_still);
    Pass(std::chrono::seconds(60));
    EXPECT_EQ(Take("5"), Taking::kRefused) << standing_still;
    const PlayerPages::Asked asked = Waiting("2");
    EXPECT_FALSE(asked.back);
    EXPECT_EQ(asked.silent, !standing_still) << "a paused page may be let run its timers seldom";
    EXPECT_TRUE(Holds("1"));
  }
  EXPECT_EQ(Report("1"), Standing::kHolds) << "heard again";
  EXPECT_FALSE(Waiting("2").silent);
  EXPECT_EQ(Report("2"), Standing::kElsewhere);
  EXPECT_FALSE(pages_.Holds("10.0.0.6", "1")) << "another browser's";
  EXPECT_EQ(pages_.Take("10.0.0.6", "9"), Taking::kTaken) << "another browser's first page";
}

// The next page of the holder's own tab takes the player: once the holder
// left with a word, or made again from the tab's history (a reload, Back,
// Forward, a restored tab) also before that word arrives, or after the
// browser ended without one. While the holder's tab may come back, no other
// page takes it.
TEST_F(PlayerPagesTest, TheHoldersNextPageTakesThePlayer) {
  Take("1");
  EXPECT_EQ(Take("2", "1", true), Taking::kTaken) << "made again, before the holder's word";
  EXPECT_TRUE(Holds("2"));
  EXPECT_FALSE(Left("1")) << "its word came after its tab's next page";
  EXPECT_EQ(Report("1"), Standing::kElsewhere);
  EXPECT_TRUE(Left("2"));
  EXPECT_EQ(Take("4", "2"), Taking::kTaken) << "its tab's next page (the album picker's Now Playing link)";
  EXPECT_EQ(Take("1"), Taking::kRefused) << "no more";
  EXPECT_EQ(Take("2", "4"), Taking::kRefused) << "no more";

  // The browser ended without a word: its restored tab takes the player
  // once the holder was not heard for a while.
  Report("4");
  EXPECT_EQ(Take("5", "4"), Taking::kRefused) << "the holder is shown";
  Pass(PlayerPages::kSilent);
  EXPECT_TRUE(pages_.HolderSilent(kBrowser));
  EXPECT_EQ(Take("6", "4"), Taking::kTaken);
  EXPECT_FALSE(pages_.HolderSilent(kBrowser));
}

// The page that held the player goes and no page goes on with the music:
// its tab closed (or went elsewhere and did not come back within the wait),
// no page it was moved from asks for it back. The house is told once; a
// page that waits is told too; the next page, whoever opens it, takes it.
TEST_F(PlayerPagesTest, TheMusicIsClosedWhenItsPageGoesAndNoPageGoesOn) {
  Take("1");
  EXPECT_TRUE(Left("1"));
  Pass(PlayerPages::kLeftWait - std::chrono::milliseconds(100));
  EXPECT_TRUE(TakeClosed().empty()) << "its tab may come back";
  Pass(std::chrono::milliseconds(100));
  EXPECT_EQ(TakeClosed(), std::vector<std::string>{kBrowser});
  EXPECT_TRUE(TakeClosed().empty()) << "told once";
  // Shown again from the back/forward cache a moment before it loads its
  // window anew, its report from before the music was closed, and its
  // second word that it left, change nothing.
  EXPECT_EQ(Report("1"), Standing::kLeft);
  EXPECT_FALSE(Left("1"));
  EXPECT_TRUE(TakeClosed().empty());
  EXPECT_TRUE(Waiting("9").closed);
  EXPECT_EQ(Take("2"), Taking::kTaken);
  EXPECT_FALSE(Waiting("9").closed);

  // A page the music was moved from still asks: it is given the music back.
  Claim("3");
  Take("4", "3");
  EXPECT_TRUE(Left("4"));
  for (int n = 0; n < 2; ++n) {
    Pass(std::chrono::seconds(1));
    EXPECT_TRUE(TakeClosed().empty());
    EXPECT_FALSE(Waiting("2").closed);
  }
  Pass(std::chrono::seconds(1));
  EXPECT_TRUE(TakeClosed().empty()) << "the page it was moved from asks";
  EXPECT_TRUE(Waiting("2").back);
  // It never takes it (its tab closed meanwhile): closed.
  Pass(PlayerPages::kReturnWait);
  EXPECT_EQ(TakeClosed(), std::vector<std::string>{kBrowser});
  EXPECT_EQ(Take("5", "2"), Taking::kTaken) << "its tab's next page, late";

  // A holder not heard from (its browser killed) is not closed.
  Pass(std::chrono::minutes(5));
  EXPECT_TRUE(TakeClosed().empty());
  EXPECT_TRUE(Waiting("9").silent);
  EXPECT_FALSE(Waiting("9").closed);

  // A page of another tab while the holder that left may still come back,
  // no page it was moved from asking: the music closed at once.
  Report("5");
  EXPECT_TRUE(Left("5"));
  EXPECT_EQ(Take("6"), Taking::kTaken);
  EXPECT_EQ(TakeClosed(), std::vector<std::string>{kBrowser});
  EXPECT_TRUE(TakeClosed().empty());

  // Its frame emptied for another player chosen: nothing closes, and only
  // its tab's next page takes the music.
  EXPECT_TRUE(pages_.Left(kBrowser, "6", true));
  Pass(std::chrono::minutes(1));
  EXPECT_TRUE(TakeClosed().empty());
  EXPECT_EQ(Take("7"), Taking::kRefused);
  EXPECT_EQ(Take("8", "6"), Taking::kTaken);
}

// The holder's tab reloaded on a busy machine: its next player page was
// served, and takes the player later than the wait after its holder's
// word. Meanwhile neither is the music closed nor given back to the page it
// was moved from: the tab goes on. A page served that never takes (its tab
// closed while it loaded) holds nothing up for longer than kReturnWait.
TEST_F(PlayerPagesTest, ThePlayerWaitsForAPageOnItsWayBeforeTheMusicIsClosed) {
  Take("1");
  Claim("2");
  Take("3", "2");
  Report("1");
  EXPECT_TRUE(Left("3"));
  const std::string next = pages_.NewPage(kBrowser);
  for (int n = 0; n < 3; ++n) {
    Pass(PlayerPages::kLeftWait);
    const PlayerPages::Asked asked = Waiting("1");
    EXPECT_FALSE(asked.back || asked.closed || asked.holder_gone) << n;
    EXPECT_TRUE(TakeClosed().empty()) << n;
  }
  EXPECT_EQ(Take(next, "3", true), Taking::kTaken);
  EXPECT_TRUE(Holds(next));

  EXPECT_TRUE(Left(next));
  pages_.NewPage(kBrowser);
  for (int n = 1; n < 10; ++n) {
    Pass(std::chrono::seconds(1));
    EXPECT_FALSE(Waiting("1").back) << n;
  }
  ASSERT_EQ(PlayerPages::kReturnWait, std::chrono::seconds(10));
  Pass(std::chrono::seconds(1));
  EXPECT_TRUE(Waiting("1").back) << "the page it was moved from still asks";
}

// "Play here instead" in a page that never held the player, then in the
// page it was moved from: each time the player is given to that window,
// whose interface takes it naming that page; the page that played stands
// aside and may play until its next report, so the new page is sent the
// music after that. A silent holder is moved from the same way.
TEST_F(PlayerPagesTest, TheHouseholdsClickMovesThePlayer) {
  Take("1");
  ASSERT_EQ(Take("2"), Taking::kRefused);
  EXPECT_TRUE(Claim("2"));
  EXPECT_FALSE(Holds("1"));
  EXPECT_TRUE(Waiting("2").back);
  EXPECT_EQ(Take("3"), Taking::kRefused) << "the player was given to another window";
  EXPECT_EQ(Take("3", "1"), Taking::kRefused);
  EXPECT_EQ(Take("3", "2"), Taking::kTakenFromAPlayingPage);
  EXPECT_EQ(Report("1"), Standing::kStopping) << "it stops, saying where";
  EXPECT_EQ(Report("1"), Standing::kElsewhere) << "it stopped";
  EXPECT_TRUE(Holds("3"));

  // The page it was moved from claims it back; its window takes it once the
  // page that played was told to stop.
  EXPECT_TRUE(Claim("1"));
  EXPECT_EQ(Report("3"), Standing::kStopping);
  EXPECT_EQ(Take("4", "1"), Taking::kTaken);
  EXPECT_TRUE(Holds("4"));

  // A holder silent for a minute is moved from at the click all the same.
  Pass(std::chrono::seconds(60));
  EXPECT_TRUE(Claim("3"));
  EXPECT_EQ(Take("5", "3"), Taking::kTaken) << "silent past the bound: it plays no more";
  EXPECT_FALSE(Claim("")) << "no page";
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

// The page the player was moved to goes away with a word: after a short
// wait the page it was moved from, still asking, is given it back, once;
// the page that left gets it back if it comes back within the wait.
TEST_F(PlayerPagesTest, APageThatLeavesGivesThePlayerBack) {
  Take("1");
  Claim("2");
  Take("3", "2");
  EXPECT_FALSE(Left("1")) << "a page aside holds nothing";
  EXPECT_TRUE(Left("3"));
  EXPECT_FALSE(Waiting("1").back);
  Pass(std::chrono::milliseconds(1500));
  EXPECT_EQ(Report("3"), Standing::kLeft) << "shown again a moment: what it says is older than its word";
  EXPECT_FALSE(Left("3")) << "its word counts once";
  Pass(PlayerPages::kLeftWait - std::chrono::milliseconds(1600));
  EXPECT_FALSE(Waiting("1").back);
  Pass(std::chrono::milliseconds(100));
  const PlayerPages::Asked asked = Waiting("1");
  EXPECT_TRUE(asked.back);
  EXPECT_TRUE(asked.holder_gone);
  EXPECT_TRUE(Waiting("1").back) << "asked again";
  EXPECT_FALSE(Waiting("1").holder_gone);
  EXPECT_EQ(Report("3"), Standing::kElsewhere) << "the page that left is no more";
  // The window given the player back opens the interface: its new page takes it.
  EXPECT_EQ(Take("4", "3", true), Taking::kRefused) << "the tab that left, too late";
  EXPECT_EQ(Take("4", "1"), Taking::kTaken);
  EXPECT_TRUE(Holds("4"));
  EXPECT_EQ(Take("3"), Taking::kRefused);
  EXPECT_TRUE(pages_.HeldOnce(kBrowser, "1"));
  EXPECT_TRUE(pages_.HeldOnce(kBrowser, "3"));
  EXPECT_FALSE(pages_.HeldOnce(kBrowser, "8"));
}

// The player goes back to the last page it was moved from that still asks,
// not to one that no longer does; only the next page of the window it was
// given back to takes it.
TEST_F(PlayerPagesTest, ThePlayerGoesBackToTheLastPageThatStillAsks) {
  Take("1");
  for (const std::string page : {"2", "3", "4"}) {
    Claim(page);
    Take(page + "0", page);
  }
  Pass(std::chrono::seconds(1));
  EXPECT_FALSE(Waiting("20").back);
  EXPECT_FALSE(Waiting("1").back);
  Pass(std::chrono::seconds(3));  // 30 no longer asks
  EXPECT_FALSE(Waiting("20").back);
  EXPECT_TRUE(Left("40"));
  Pass(std::chrono::seconds(3));
  EXPECT_FALSE(Waiting("1").back) << "20 asks as well, and the player was moved from it after 1";
  EXPECT_TRUE(Waiting("20").back);
  EXPECT_EQ(Take("5", "1"), Taking::kRefused) << "given back to another page";
  EXPECT_EQ(Take("5", "20"), Taking::kTaken);
  EXPECT_EQ(Take("30"), Taking::kRefused) << "no more";
}

// A window given the player that never takes it (closed meanwhile) is
// passed over after a while: the page before it that asks is given it back,
// or, with none, a page that loads takes it.
TEST_F(PlayerPagesTest, AWindowThatNeverTakesThePlayerIsPassedOver) {
  Take("1");
  Claim("2");
  for (int n = 0; n < 9; ++n) {
    Pass(std::chrono::seconds(1));
    EXPECT_FALSE(Waiting("1").back);
    EXPECT_EQ(Take("3" + std::to_string(n)), Taking::kRefused);
  }
  Pass(std::chrono::seconds(1));
  EXPECT_TRUE(Waiting("1").back);
  EXPECT_EQ(Take("4", "1"), Taking::kTaken);

  Claim("5");
  Pass(std::chrono::seconds(11));
  EXPECT_EQ(Take("6"), Taking::kTaken) << "no page asks";
  EXPECT_EQ(Take("7", "5"), Taking::kRefused) << "another page took it meanwhile";
}

}  // namespace
}  // namespace kvo::runtime
