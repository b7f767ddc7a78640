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
// set or withhold (a referrer, an opener) decides. What a tab took belongs
// to the tab: a page names the page its tab showed before (kept in the
// tab's own storage, which a reload, Back and Forward, the back/forward
// cache and a tab the browser restores keep, and no address carries). A
// page takes the player as it loads (Take) when its tab's page before holds
// it and is no longer shown (it left with a word, was given the player, or
// this page is that tab's page made again from its history), or when no
// page holds it. Silence never moves it: a page that holds the player and
// has not been heard for a while (its browser frozen, its scripts held, or
// gone without a word) keeps it, and the pages that wait are told, so that
// they say so beside "Play here instead". A page that leaves with a word
// gives the player back, after a short wait in which its tab may come back,
// to the page it was moved from that still asks, which goes on where the
// music was; with no such page, the music was closed (TakeClosed): the
// house stops it, and the next page, whoever opens it, takes the player
// standing still.
//
// Host thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kvo::runtime {

class PlayerPages {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a page that left may come back (shown again from the
  // browser's back/forward cache, its tab's next page) before the page
  // before it is given the player back, or the music is closed; while a
  // player page served to the browser has not taken the player yet (its
  // tab's next page on its way, slow on a busy machine), up to kReturnWait
  // after it was served.
  static constexpr std::chrono::seconds kLeftWait{3};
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

  // A number for a new player page served to the browser `address`:
  // random, so that no other page can name it. The page is on its way until
  // a page of that browser takes (or is refused the player).
  std::string NewPage(const std::string& address);

  enum class Taking {
    kRefused,      // the page takes nothing
    kHeldAlready,  // its take made again while it holds the player
    kTaken,        // it takes the player, which no page plays
    // The page the household moved the player from may still play: it stops
    // at its next report, so the new page is sent the music only after that.
    kTakenFromAPlayingPage
  };
  // A page takes the player as it loads: when `before` (the page its tab
  // showed before it) holds it and is shown no more (it left, it was given
  // the player, or `again`: this page is its tab's page made again from the
  // tab's history, as a reload, Back, Forward or a restored tab makes it,
  // also before its word that it left arrives, or after the browser ended
  // without one), when no page holds it, or when the music was closed. A
  // page of a tab whose storage was copied from the holder's (a duplicated
  // tab, a window the holder's tab opened) while the holder is shown takes
  // nothing. A page of another tab that loads while a holder that left may
  // still come back, with no page it was moved from asking for it, takes it
  // as the music closed (TakeClosed tells it at once).
  Taking Take(const std::string& address, const std::string& page, const std::string& before = {},
              bool again = false);

  // The household clicked "Play here instead" in the window of `page` (a
  // page aside or one that never held the player): the player is given to
  // that window, whose interface then takes it, naming `page` as its page
  // before; the page that held it stands aside and stops at its next
  // report. True when a page held it.
  bool Claim(const std::string& address, const std::string& page);

  enum class Standing {
    kHolds,      // the page holds the player
    kElsewhere,  // another page holds it: the page stops and says so
    // The same, for the page the household moved the player from as it
    // played, heard for the first time since: its report says where the
    // music was as it stopped.
    kStopping,
    // The page held the player and left: its word that it left said where
    // it was, and what it says since is older than what the house did
    // after (a page shown again from the back/forward cache reports its
    // frozen state a moment before it loads its window anew, whose page
    // takes the player). Nothing is done with it.
    kLeft
  };
  // A status report of the page; `standing_still`: it reports that it is
  // paused or stopped. A page of a browser none of whose pages holds the
  // player (a page still open from before this program started) takes it.
  // A page that left holds the player no more by its own report.
  Standing Report(const std::string& address, const std::string& page, bool standing_still);

  // The page goes away (its window closes or shows another page; with
  // `for_another_player`, its frame was emptied for another player chosen,
  // which closes nothing: the music stays with its tab). True when it held
  // the player.
  bool Left(const std::string& address, const std::string& page, bool for_another_player = false);

  struct Asked {
    bool back = false;         // the page is given the player back
    bool holder_gone = false;  // the page that held it was let go now
    bool silent = false;       // the page that holds it has not been heard for a while
    bool closed = false;       // the page that held it went, and no page goes on with the music
  };
  // A page that stands aside asks whether the player is back; it is given
  // back when the page that holds it left with a word and this page is the
  // last one the player was moved from that still asks.
  Asked Waiting(const std::string& address, const std::string& page);

  // The browsers whose page that held the player went (its tab closed, or
  // went elsewhere, and did not come back within kLeftWait; a window the
  // player was given to never took it) with no page it was moved from
  // asking for it back: the household closed the music. Each such going
  // once; the house stops the music, and the next page takes it standing
  // still.
  std::vector<std::string> TakeClosed();

  // True when the page that holds the player of `address` has not been
  // heard for a while (as Waiting tells the pages that wait).
  bool HolderSilent(const std::string& address) const;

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
    Clock::time_point since;          // of the state
    Clock::time_point heard;          // its last report or question
    bool standing_still = false;      // its last report said it is paused or stopped
    bool stopping = false;            // moved aside while it held the player; not heard since
    bool for_another_player = false;  // left as another player was chosen
  };
  struct Browser {
    std::vector<Page> pages;        // in the order they took the player; the holder last
    std::deque<std::string> spent;  // pages that took it and are no more
    bool closed_told = false;       // TakeClosed told of its holder's going
    bool closed_now = false;        // another tab's page took over from a holder that left
    // When a player page was last served to it, while none of its pages
    // has taken (or been refused the player) since.
    std::optional<Clock::time_point> page_on_its_way;
  };

  static Page* Holder(Browser& browser);
  static const Page* Holder(const Browser& browser);
  // The holder left with a word, or was given the player and never took it.
  static bool Gone(const Browser& browser, const Page& holder, Clock::time_point now);
  static bool Silent(const Page& holder, Clock::time_point now);
  // The last page before the holder that still asks; none: end().
  static std::vector<Page>::const_iterator PageToGoBackTo(const Browser& browser, Clock::time_point now);
  // The holder is gone and no page it was moved from still asks for it.
  static bool Closed(const Browser& browser, Clock::time_point now);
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
