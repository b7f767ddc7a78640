#pragma once

// Which page of a browser holds the browser's media player. A browser (told
// apart by its client address) may show the music interface in several
// tabs and windows, each with a player page of its own in its frame "hWMP";
// one of them plays. The others stand aside: the pages the one that plays
// took the player from (each now says where the music went and asks, every
// second, whether it is its turn again), and pages that never took it (a
// window another site opened, which waits for a click in it).
//
// A page takes the player itself when it loads in a window of the
// household, or when the user clicks in it (the page decides; see
// frames/wmp_client_page.cpp). A page that holds the player and goes away
// (closed, sent elsewhere, its frame given another page) says so as it
// leaves, or falls silent while not paused or stopped; after a short wait
// in which no other page of the browser took the player, it is given back
// to the page it took it from that still asks, which goes on where the
// music was.
//
// Host thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kvo::runtime {

class PlayerPages {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a page that left may come back (shown again from the
  // browser's back/forward cache, a reload's new page) before the page
  // before it is given the player back.
  static constexpr std::chrono::seconds kLeftWait{2};
  // A page that holds the player and has not reported for this long is
  // gone (its window ended without a word), unless its last report said it
  // stands still (paused, stopped): a hidden tab that plays nothing may be
  // let run its timers seldom by its browser.
  static constexpr std::chrono::seconds kSilent{5};
  // A page that stands aside and has not asked for this long is gone.
  static constexpr std::chrono::seconds kAsideAlive{3};
  // A page given the player back that has not taken it within this long
  // (its window closed meanwhile) is passed over.
  static constexpr std::chrono::seconds kReturnWait{10};

  // The clock the waits are measured by.
  std::function<Clock::time_point()> now = Clock::now;

  // A number for a new player page: random, so that no other page can name it.
  std::string NewPage();

  enum class Taking {
    kRefused,      // the page takes nothing
    kHeldAlready,  // its take made again while it holds the player
    kTaken,        // it takes the player, which no page plays
    // The page before it still played: that one stops at its next report,
    // so the new page is sent the music only after that.
    kTakenFromAPlayingPage
  };
  Taking Take(const std::string& address, const std::string& page, const std::string& back);

  enum class Standing {
    kHolds,     // the page holds the player
    kElsewhere  // another page holds it: the page stops and says so
  };
  // A status report of the page; `standing_still`: it reports that it is
  // paused or stopped. A page of a browser none of whose pages holds the
  // player (a page still open from before this program started) takes it.
  Standing Report(const std::string& address, const std::string& page, bool standing_still);

  // The page goes away (its window closes or shows another page). True when
  // it held the player.
  bool Left(const std::string& address, const std::string& page);

  struct Asked {
    bool back = false;         // the page is given the player back
    bool holder_gone = false;  // the page that held it was let go now
  };
  // A page that stands aside asks whether the player is back; it is given
  // back when the page that holds it is gone and this page is the last one
  // that took it before and still asks.
  Asked Waiting(const std::string& address, const std::string& page);

  // True when `page` is the page of `address` that holds the player (the
  // commands and triggers queued for the browser's player go only there).
  bool Holds(const std::string& address, const std::string& page) const;

 private:
  struct Page {
    enum class State {
      kHolds,      // holds the player
      kLeft,       // held it and left
      kReturning,  // given it back; its window opens the interface again
      kAside       // the page after it took the player
    };
    std::string number;
    State state = State::kHolds;
    Clock::time_point since;      // of the state
    Clock::time_point heard;      // its last report or question
    bool standing_still = false;  // its last report said it is paused or stopped
  };
  struct Browser {
    std::vector<Page> pages;        // in the order they took the player; the holder last
    std::deque<std::string> spent;  // pages that took it and are no more
  };

  static Page* Holder(Browser& browser);
  static bool Gone(const Page& holder, Clock::time_point now);
  static void Spend(Browser& browser, const std::string& page);
  static bool Spent(const Browser& browser, const std::string& page);

  std::map<std::string, Browser> browsers_;
  std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace kvo::runtime
