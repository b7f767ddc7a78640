#pragma once

// Which page of a browser holds the browser's media player. A browser (told
// apart by its client address) may show the music interface in several
// tabs and windows, each with a player page of its own in its frame "hWMP";
// one of them plays. The others stand aside and say where the music plays,
// offering "Play here instead": the pages the player was moved from (each
// asks, every second, whether it is its turn again), and pages that loaded
// while another page held it.
//
// The player moves from a page that holds it only at the household's own
// click or key in the page that takes it (Claim): nothing another site can
// set or withhold (a referrer, an opener) decides. A page takes it as it
// loads (Take) only when no page holds it: the browser's first page, the
// page after one that left with a word (a reload, the tab sent elsewhere and
// back), or the next page of the same window (the page before it named).
// Silence never moves it: a page that holds the player and has not been
// heard for a while (its browser frozen, its scripts held, or gone without
// a word) keeps it, and the pages that wait are told, so that they say so
// beside "Play here instead". A page that leaves with a word gives the
// player back, after a short wait in which its window may come back, to
// the page it was moved from that still asks, which goes on where the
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
  // A page that holds the player and has not reported for this long, while
  // its last report did not say it stands still (paused, stopped: a hidden
  // tab that plays nothing may be let run its timers seldom), is silent:
  // the pages that wait say so. It keeps the player all the same.
  static constexpr std::chrono::seconds kSilent{5};
  // A page that stands aside and has not asked for this long is gone.
  static constexpr std::chrono::seconds kAsideAlive{3};
  // A window the player was given to (given back, or claimed) that has not
  // taken it within this long (closed meanwhile) is passed over.
  static constexpr std::chrono::seconds kReturnWait{10};

  // The clock the waits are measured by.
  std::function<Clock::time_point()> now = Clock::now;

  // A number for a new player page: random, so that no other page can name it.
  std::string NewPage();

  enum class Taking {
    kRefused,      // the page takes nothing
    kHeldAlready,  // its take made again while it holds the player
    kTaken,        // it takes the player, which no page plays
    // The page the household moved the player from may still play: it stops
    // at its next report, so the new page is sent the music only after that.
    kTakenFromAPlayingPage
  };
  // A page takes the player as it loads: when no page holds it, when
  // `before` (the page its window showed before it) holds it, or with
  // `back`, the number of the page whose window the player was given to.
  Taking Take(const std::string& address, const std::string& page, const std::string& back,
              const std::string& before = {});

  // The household clicked "Play here instead" in the window of `page` (a
  // page aside or one that never held the player): the player is given to
  // that window, whose interface then takes it with `back` = `page`; the
  // page that held it stands aside and stops at its next report. True when
  // a page held it.
  bool Claim(const std::string& address, const std::string& page);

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
    bool silent = false;       // the page that holds it has not been heard for a while
  };
  // A page that stands aside asks whether the player is back; it is given
  // back when the page that holds it left with a word and this page is the
  // last one the player was moved from that still asks.
  Asked Waiting(const std::string& address, const std::string& page);

  // True when `page` is the page of `address` that holds the player (the
  // commands and triggers queued for the browser's player go only there).
  bool Holds(const std::string& address, const std::string& page) const;

  // True when `page` held the player of `address` once (it stands aside, or
  // is no more), not when it never did.
  bool HeldOnce(const std::string& address, const std::string& page) const;

 private:
  struct Page {
    enum class State {
      kHolds,      // holds the player
      kLeft,       // held it and left
      kReturning,  // given it; its window opens the interface again
      kAside       // the player was moved to another page
    };
    std::string number;
    State state = State::kHolds;
    Clock::time_point since;      // of the state
    Clock::time_point heard;      // its last report or question
    bool standing_still = false;  // its last report said it is paused or stopped
    bool stopping = false;        // moved aside while it held the player; not heard since
  };
  struct Browser {
    std::vector<Page> pages;        // in the order they took the player; the holder last
    std::deque<std::string> spent;  // pages that took it and are no more
  };

  static Page* Holder(Browser& browser);
  // The holder left with a word, or was given the player and never took it.
  static bool Gone(const Page& holder, Clock::time_point now);
  static bool Silent(const Page& holder, Clock::time_point now);
  // A page moved aside that may still play.
  static bool MayStillPlay(const Browser& browser, Clock::time_point now);
  static void Spend(Browser& browser, const std::string& page);
  static bool Spent(const Browser& browser, const std::string& page);
  // `page` holds the player in `state`: it replaces a holder that is gone,
  // and the browser keeps at most its last pages.
  static void Push(Browser& browser, const std::string& page, Page::State state, Clock::time_point now);

  std::map<std::string, Browser> browsers_;
  std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace kvo::runtime
