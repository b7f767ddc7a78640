/*
 * Tracks, per browser address, which page has the player, as a list in order of taking with the
 * holder at the back. Take, Claim, Report, Left and Waiting change page states and stamp `since`
 * and `heard`; no timer runs here, so a wait takes effect only when a later call compares those
 * stamps with now(). Gone, PageToGoBackTo and Closed decide from them whether an earlier page gets
 * the player back or the music counts as closed, which TakeClosed reports. Numbers dropped from
 * the list go to `spent`, so a late Take by such a page is refused.
 */
#include "runtime/media/player_pages.h"

#include <algorithm>
#include <utility>

namespace kvo::runtime {
namespace {

// Pages a browser keeps at most, and pages that are no more it remembers.
constexpr std::size_t kMostPages = 16;
constexpr std::size_t kMostSpent = 32;

}  // namespace

// The time noted here keeps a holder that left from counting as gone while the new page loads. The
// number is 50 random bits with the top one set, from 2^49 to 2^50 - 1, so it has 15 or 16 digits
// and stays exact even in a double.
std::string PlayerPages::NewPage(const std::string& address) {
  browsers_[address].page_on_its_way = now();
  // At least 15 digits, never 0: a page tells its number back as digits.
  return std::to_string((random_() >> 14) | (std::uint64_t{1} << 49));
}

PlayerPages::Page* PlayerPages::Holder(Browser& browser) {
  return const_cast<Page*>(Holder(std::as_const(browser)));
}

const PlayerPages::Page* PlayerPages::Holder(const Browser& browser) {
  // A page aside is at the back only inside Claim, between its being moved aside and Push; Push
  // then finds no holder to replace and the old page stays in the list.
  return browser.pages.empty() || browser.pages.back().state == Page::State::kAside ? nullptr : &browser.pages.back();
}

bool PlayerPages::Gone(const Browser& browser, const Page& holder, Clock::time_point now) {
  switch (holder.state) {
    // With a holder that left at 0 s and a new page served at 1 s, the 3 s wait alone does not end
    // it: it is gone at 11 s, or sooner once Take clears page_on_its_way. A holder that left for
    // another player does not run out at all.
    case Page::State::kLeft:
      return !holder.for_another_player && now - holder.since >= kLeftWait &&
             !(browser.page_on_its_way && now - *browser.page_on_its_way < kReturnWait);
    case Page::State::kReturning: return now - holder.since >= kReturnWait;
    case Page::State::kHolds: return false;
    case Page::State::kAside: return true;
  }
  return true;
}

bool PlayerPages::Silent(const Page& holder, Clock::time_point now) {
  return holder.state == Page::State::kHolds && !holder.standing_still && now - holder.heard >= kSilent;
}

std::vector<PlayerPages::Page>::const_iterator PlayerPages::PageToGoBackTo(const Browser& browser,
                                                                           Clock::time_point now) {
  if (browser.pages.size() < 2) return browser.pages.end();
  // Starts at the holder and steps back before the first test, so the holder itself is never
  // returned. The iterator is only good until the list changes.
  for (auto before = browser.pages.end() - 1; before != browser.pages.begin();) {
    --before;
    if (now - before->heard <= kAsideAlive) return before;
  }
  return browser.pages.end();
}

bool PlayerPages::Closed(const Browser& browser, Clock::time_point now) {
  const Page* holder = Holder(browser);
  return holder != nullptr && Gone(browser, *holder, now) && PageToGoBackTo(browser, now) == browser.pages.end();
}

bool PlayerPages::MayStillPlay(const Browser& browser, Clock::time_point now) {
  // `since` is the moment the page was moved aside, so one that never reports again stops counting
  // after kSilent.
  return std::any_of(browser.pages.begin(), browser.pages.end(),
                     [&](const Page& p) { return p.stopping && now - p.since < kSilent; });
}

void PlayerPages::Spend(Browser& browser, const std::string& page) {
  browser.spent.push_back(page);
  if (browser.spent.size() > kMostSpent) browser.spent.pop_front();
}

bool PlayerPages::Spent(const Browser& browser, const std::string& page) {
  return std::find(browser.spent.begin(), browser.spent.end(), page) != browser.spent.end();
}

void PlayerPages::Push(Browser& browser, const std::string& page, Page::State state, Clock::time_point now) {
  // A holder still at the back is dropped, not kept as a page to go back to; a caller that wants
  // it kept must mark it kAside first. Its number is copied into `spent` before the page that owns
  // it is removed.
  if (Page* holder = Holder(browser); holder != nullptr) {
    Spend(browser, holder->number);
    browser.pages.pop_back();
  }
  if (browser.pages.size() >= kMostPages) {
    Spend(browser, browser.pages.front().number);
    browser.pages.erase(browser.pages.begin());
  }
  browser.pages.push_back({.number = page, .state = state, .since = now, .heard = now});
  browser.closed_told = false;
}

PlayerPages::Taking PlayerPages::Take(const std::string& address, const std::string& page, const std::string& before,
                                      bool again) {
  const Clock::time_point now = this->now();
  Browser& browser = browsers_[address];
  browser.page_on_its_way.reset();
  if (page.empty() || Spent(browser, page)) return Taking::kRefused;
  Page* holder = Holder(browser);
  const auto known = std::find_if(browser.pages.begin(), browser.pages.end(),
                                  [&](const Page& p) { return p.number == page; });
  if (known != browser.pages.end()) {
    // Its take made again: it holds the player still, or held it once.
    if (holder != &*known) return Taking::kRefused;
    // Also brings back a holder that had left or was given the player, which ends the wait that
    // Gone measures.
    holder->state = Page::State::kHolds;
    holder->for_another_player = false;
    holder->heard = now;
    return Taking::kHeldAlready;
  }
  bool closing = false;
  if (holder != nullptr) {
    // A holder that left or was given the player passes straight on to its tab's next page; one in
    // kHolds, heard 2 s ago, gives way only with `again`.
    if (holder->number == before) {
      // The next page of the holder's tab, unless the holder is still shown
      // (this page's tab had its storage copied from the holder's).
      if (holder->state == Page::State::kHolds && !again && now - holder->heard < kSilent) return Taking::kRefused;
    } else if (!Closed(browser, now)) {
      // Another page holds it: only the household's click moves it here. A
      // holder that left and that no page it was moved from waits for is
      // closed by the next page of another tab.
      closing = holder->state == Page::State::kLeft && !holder->for_another_player &&
                PageToGoBackTo(browser, now) == browser.pages.end();
      if (!closing) return Taking::kRefused;
    }
  }
  // After a Claim the claimed page is the holder and is replaced by its own next page, while the
  // page played before stands aside with `stopping` set; that one makes the answer
  // kTakenFromAPlayingPage. Asked before Push, which may drop the oldest page.
  const bool may_still_play = MayStillPlay(browser, now);
  Push(browser, page, Page::State::kHolds, now);
  // Push has cleared closed_told and this overwrites closed_now, so a closing not yet collected is
  // lost here: TakeClosed has to run before a page takes the player.
  browser.closed_now = closing;
  return may_still_play ? Taking::kTakenFromAPlayingPage : Taking::kTaken;
}

bool PlayerPages::Claim(const std::string& address, const std::string& page) {
  const Clock::time_point now = this->now();
  if (page.empty()) return false;
  Browser& browser = browsers_[address];
  Page* holder = Holder(browser);
  const bool held = holder != nullptr && holder->state == Page::State::kHolds;
  if (holder != nullptr && holder->number == page) {
    // The clicking page is already the holder: it keeps its place and gets a fresh kReturnWait for
    // its window to open the interface again.
    holder->state = Page::State::kReturning;
    holder->since = now;
    return held;
  }
  if (held) {
    // It stands aside and stops at its next report; the pages after it in
    // the order are those the player goes back to.
    // A silent one is not waited for.
    holder->stopping = !Silent(*holder, now);
    // Set only after Silent was asked, since Silent is false for a state other than kHolds. The
    // fresh `heard` below lets the page count as still asking for kAsideAlive.
    holder->state = Page::State::kAside;
    holder->since = now;
    holder->heard = now;
  }
  // Takes the claiming page out of its older place so that its number stands in the list once.
  // `holder` may not be used after this, as the elements shift.
  std::erase_if(browser.pages, [&](const Page& p) { return p.number == page; });
  Push(browser, page, Page::State::kReturning, now);
  return held;
}

PlayerPages::Standing PlayerPages::Report(const std::string& address, const std::string& page,
                                          bool standing_still) {
  const Clock::time_point now = this->now();
  Browser& browser = browsers_[address];
  if (page.empty()) return Standing::kElsewhere;
  if (Page* holder = Holder(browser); holder != nullptr && holder->number == page) {
    // Returns before `heard` and the state are touched, so a late report cannot undo the leaving.
    if (holder->state == Page::State::kLeft) return Standing::kLeft;
    holder->state = Page::State::kHolds;
    holder->heard = now;
    holder->standing_still = standing_still;
    browser.closed_told = false;
    return Standing::kHolds;
  }
  if (browser.pages.empty() && !Spent(browser, page)) {
    browser.pages.push_back(
        {.number = page, .state = Page::State::kHolds, .since = now, .heard = now, .standing_still = standing_still});
    return Standing::kHolds;
  }
  Standing standing = Standing::kElsewhere;
  for (Page& aside : browser.pages) {
    if (aside.number != page) continue;
    aside.heard = now;
    // Answered once: the flag is cleared with it, and the page's next report gets kElsewhere.
    if (aside.stopping) standing = Standing::kStopping;
    aside.stopping = false;  // told to stop now
  }
  return standing;
}

bool PlayerPages::Left(const std::string& address, const std::string& page, bool for_another_player) {
  const auto found = browsers_.find(address);
  if (found == browsers_.end()) return false;
  Page* holder = Holder(found->second);
  // Only a page in kHolds can leave. A second word does not restart the wait, and a page in
  // kReturning stays so while its window reloads, as the next page's Take relies on it.
  if (holder == nullptr || holder->number != page || holder->state != Page::State::kHolds) return false;
  holder->state = Page::State::kLeft;
  holder->since = now();
  holder->for_another_player = for_another_player;
  return true;
}

PlayerPages::Asked PlayerPages::Waiting(const std::string& address, const std::string& page) {
  const Clock::time_point now = this->now();
  const auto found = browsers_.find(address);
  if (found == browsers_.end() || page.empty()) return {};
  Browser& browser = found->second;
  Page* holder = Holder(browser);
  if (holder == nullptr) return {};
  // The answer stays true until the page's window takes the player, so asking again does no harm.
  if (holder->number == page) return {.back = holder->state == Page::State::kReturning};
  const bool silent = Silent(*holder, now);
  const auto asking = std::find_if(browser.pages.begin(), browser.pages.end(),
                                   [&](const Page& p) { return p.number == page; });
  // A page that never held the player waits for the household's click.
  if (asking == browser.pages.end()) return {.silent = silent, .closed = Closed(browser, now)};
  // Stamped before PageToGoBackTo looks, so that the asking page itself counts as alive.
  asking->heard = now;
  if (!Gone(browser, *holder, now)) return {.silent = silent};
  // With pages A, B and holder C gone, A is given the player if B last asked 4 s ago, but not if B
  // asked 2 s ago; then B, the later page, has the turn.
  if (PageToGoBackTo(browser, now) != asking) return {.closed = Closed(browser, now)};
  // Read from the holder now, because the erase below removes it.
  const Asked asked{.back = true, .holder_gone = holder->state != Page::State::kReturning};
  // The holder and the pages after this one, which no longer ask, are no more.
  for (auto gone = asking + 1; gone != browser.pages.end(); ++gone) Spend(browser, gone->number);
  browser.pages.erase(asking + 1, browser.pages.end());
  Page& returning = browser.pages.back();
  returning.state = Page::State::kReturning;
  returning.since = now;
  returning.stopping = false;
  browser.closed_told = false;
  return asked;
}

std::vector<std::string> PlayerPages::TakeClosed() {
  const Clock::time_point now = this->now();
  std::vector<std::string> closed;
  for (auto& [address, browser] : browsers_) {
    // closed_now is told even though a new page holds the player by then; otherwise closed_told
    // keeps a closing from being told twice until Push, Report or Waiting clears it.
    if (!browser.closed_now && (browser.closed_told || !Closed(browser, now))) continue;
    browser.closed_now = false;
    browser.closed_told = true;
    closed.push_back(address);
  }
  return closed;
}

bool PlayerPages::HolderSilent(const std::string& address) const {
  const auto found = browsers_.find(address);
  if (found == browsers_.end()) return false;
  const Page* holder = Holder(found->second);
  return holder != nullptr && Silent(*holder, now());
}

bool PlayerPages::Holds(const std::string& address, const std::string& page) const {
  const auto found = browsers_.find(address);
  if (found == browsers_.end() || page.empty()) return false;
  const std::vector<Page>& pages = found->second.pages;
  // True for a holder that left or is returning as well, not only for one in kHolds.
  return !pages.empty() && pages.back().state != Page::State::kAside && pages.back().number == page;
}

bool PlayerPages::HeldOnce(const std::string& address, const std::string& page) const {
  const auto found = browsers_.find(address);
  if (found == browsers_.end() || page.empty()) return false;
  const Browser& browser = found->second;
  // `spent` keeps the last kMostSpent numbers, so a page dropped longer ago reads as one that
  // never held the player.
  return Spent(browser, page) || std::any_of(browser.pages.begin(), browser.pages.end(),
                                             [&](const Page& p) { return p.number == page; });
}

}  // namespace kvo::runtime
