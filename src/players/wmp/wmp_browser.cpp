// The media player in a browser: the status report the browser's page posts,
// and where a page that is gone was, for the browser's next page.

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/text.h"
#include "common/vb.h"
#include "platform/media/media_control.h"
#include "players/slot_resume.h"
#include "players/status_records.h"
#include "players/wmp/wmp_keys.h"
#include "players/wmp/wmp_player.h"
#include "remote_protocol/members.h"

namespace kvo {
namespace {

// While a browser reports that it has nothing loaded, it is sent the
// playlist again at most this often.
constexpr std::chrono::seconds kReloadInterval{10};

std::optional<std::int64_t> PlayState(const std::string& text) {
  if (!IsNumeric(text)) return std::nullopt;
  return RoundToWhole(ToDouble(Variant(text)));
}

// A page sent a resume that reports this many times with an item has gone
// on from it (at its place or, the user having moved on, elsewhere); one
// that reports itself within this many seconds of the place is there.
constexpr int kResumeReports = 5;
constexpr double kResumeSlack = 1.5;

// An item the house started in the browser's page that the page has not
// reported within this long (the page never got the command) is known from
// the page's reports again.
constexpr std::chrono::seconds kStartedWait{10};

// A place in seconds as the page reported it; 0 for text that is none.
double Seconds(const std::string& text) {
  if (!IsNumeric(text)) return 0;
  const double seconds = ToDouble(Variant(text));
  return seconds > 0 ? seconds : 0;
}

}  // namespace

void WMP::BrowserPageGone() {
  const std::string address = services_.browser.BrowserAddress();
  // The next page's player is empty: its first report is sent the playlist at once.
  reloads_.erase(address);
  // Another browser's report holds for that browser's page.
  if (!report_address_.empty() && report_address_ != address) return;
  // A page that went away before it reached the place it was sent to leaves
  // that place for the next page, not the one it reported on its way.
  const auto unsettled = resumes_.find(address);
  const std::optional<std::int64_t> state = PlayState(report_state_);
  if ((unsettled == resumes_.end() || !unsettled->second.sent) && !report_media_.empty() && state &&
      *state != media::kStateUndefined) {
    // The page's player holds an item: the next page goes on with it, or,
    // stopped there (or at the end of the list), stands on it.
    const bool stopped = *state == media::kStateStopped || *state == media::kStateMediaEnded;
    Resume resume{web_copy_name_, report_media_, stopped ? 0 : Seconds(report_position_),
                  *state == media::kStatePaused, stopped};
    // It went before it got to the item the house started there: the next
    // page starts that item.
    const auto reported = dictionary_.find(wmp::BrowserItemKey(report_media_));
    if (const std::int32_t started = BrowserItem(); control_ != nullptr && started >= 0 &&
                                                    started < control_->Count() &&
                                                    (reported == dictionary_.end() || reported->second != started)) {
      resume.media = control_->item(started).name;
      resume.seconds = 0;
    }
    resumes_[address] = resume;
    KeepBrowserPlace(resume.media, resume.seconds);
  }
  report_media_.clear();
  report_state_.clear();
  report_duration_.clear();
  report_position_.clear();
  report_address_.clear();
  started_.reset();
  ReadBrowserState();
}

void WMP::BrowserPageLeft() {
  // Its last word says where it was as it went (a report may be a second old,
  // or from before the list's last item ended).
  if (const std::string media = services_.browser.RequestValue("sourceURL"); !media.empty()) {
    report_media_ = media;
    report_state_ = services_.browser.RequestValue("playState");
    report_duration_ = services_.browser.RequestValue("count");
    report_position_ = services_.browser.RequestValue("position");
    report_address_ = services_.browser.BrowserAddress();
  }
  BrowserPageGone();
}

bool WMP::LeftPlaying(const std::string& address) const {
  const auto found = resumes_.find(address);
  return found != resumes_.end() && !found->second.paused && !found->second.stopped;
}

void WMP::GivenBetweenPages(const remote::Member& member) {
  for (auto& [address, resume] : resumes_) {
    switch (member.kept) {
      case remote::ToKept::kPlays: resume.paused = resume.stopped = false; break;
      case remote::ToKept::kPauses: resume.paused = !resume.stopped; break;
      case remote::ToKept::kStops:
        resume.stopped = true;
        resume.seconds = 0;
        break;
      default: break;
    }
  }
}

void WMP::WMPClient() {
  const std::string address = services_.browser.BrowserAddress();
  report_media_ = services_.browser.RequestValue("sourceURL");
  report_state_ = services_.browser.RequestValue("playState");
  report_duration_ = services_.browser.RequestValue("count");
  report_volume_ = services_.browser.RequestValue("volume");
  report_position_ = services_.browser.RequestValue("position");
  report_address_ = address;
  SettleStarted();
  if (services_.browser.RequestValue("status") == "y") services_.browser.GiveBrowserClientSlot();
  if (!report_media_.empty()) {
    SettleResume(address);
    return;
  }

  // The browser's player has nothing loaded: it is sent the playlist of its
  // current player's record. That record stays empty until the browser plays
  // an item, so without it the browser is sent the playlist this player
  // loaded last: one chosen before the browser had a client slot, whose
  // commands were dropped, still reaches it.
  const BrowserRequests::RequestPlaylist request = services_.browser.CurrentRequestPlaylist();
  std::string name = ToLowerAscii(ReplaceAll(request.playlist_name, request.playlist_type, ""));
  if (!name.empty()) {
    name += request.playlist_type;
  } else if (!playlist_name_.empty()) {
    name = playlist_name_ + PlaylistType();
  } else if (const std::optional<SlotResume::Kept> kept = KeptFromEarlierRun()) {
    name = kept->playlist;  // the page came before the slot came back
  } else {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  auto& last = reloads_[address];
  if (last != std::chrono::steady_clock::time_point{} && now - last < kReloadInterval) return;
  last = now;

  // The page's list passes the slot's door as one load, its hook first: what
  // was given to the slot before is done first, and what is given while the
  // hook runs or the list is read waits for it. Held in the door past this
  // request, it still answers this page.
  Enter(remote::MemberNamed("LoadPlaylist"), [this, address, name, player = std::to_string(request.current_player)] {
    AnsweringPage(address, [&] { SendListToPage(address, name, player); });
  });
}

void WMP::SendListToPage(const std::string& address, const std::string& name, const std::string& player) {
  if (!services_.script.OfferToScript("LoadPlaylist", player + std::string(1, '\0') + name)) return LoadEnded(false);
  // The page before this one was playing: this one goes on from there.
  std::optional<Resume> resume;
  if (const auto found = resumes_.find(address); found != resumes_.end()) {
    found->second.sent = true;
    found->second.reports = 0;
    resume = found->second;
  }
  if (list_edited_ && EqualsNoCase(name, web_copy_name_)) {
    SendBrowserList();  // the playlist as edited since it was loaded
  } else {
    LoadPlaylist(name);
  }
  if (resume) {
    SendBrowserResume(*resume);
  } else {
    SendKeptResume(name, address);
  }
  // Its shuffle and play once it is loaded.
  AfterLoad(ForThePageAnswered([this, player] {
    if (services_.settings.gAutoShuffle && services_.script.OfferToScript("ShufflePlaylist", player)) ShufflePlaylist();
    if (services_.script.OfferToScript("PlayPlaylist", player)) PlayPlaylist();
  }));
}

void WMP::AnsweringPage(const std::optional<std::string>& address, const std::function<void()>& step) {
  struct Restore {
    std::optional<std::string>& answered;
    std::optional<std::string> before;
    ~Restore() { answered = std::move(before); }
  } restore{answered_address_, std::exchange(answered_address_, address)};
  step();
}

std::function<void()> WMP::ForThePageAnswered(std::function<void()> step) {
  if (!answered_address_) return step;
  return [this, address = answered_address_, step = std::move(step)] { AnsweringPage(address, step); };
}

void WMP::SettleResume(const std::string& address) {
  const auto found = resumes_.find(address);
  if (found == resumes_.end() || !found->second.sent) return;
  Resume& resume = found->second;
  const bool there = report_media_ == resume.media && Seconds(report_position_) + kResumeSlack >= resume.seconds;
  // A page on its way reports the list's first item, never one after the
  // item it was sent: one that reports a later item played on past the place.
  const auto reported = dictionary_.find(wmp::BrowserItemKey(report_media_));
  const auto sent = dictionary_.find(wmp::BrowserItemKey(resume.media));
  const bool past = reported != dictionary_.end() && sent != dictionary_.end() && reported->second > sent->second;
  if (there || past || ++resume.reports >= kResumeReports) resumes_.erase(found);
}

std::int32_t WMP::BrowserItem() const {
  if (started_ && std::chrono::steady_clock::now() - started_->at < kStartedWait) return started_->item;
  if (report_media_.empty()) return -1;
  const auto found = dictionary_.find(wmp::BrowserItemKey(report_media_));
  return found == dictionary_.end() ? -1 : found->second;
}

void WMP::StartedInBrowser(std::int32_t item) {
  // A browser without a client slot is sent nothing.
  if (!ClientSlot()) return;
  started_ = Started{item, report_media_, std::chrono::steady_clock::now()};
}

void WMP::SteppedInBrowser(int by) {
  const std::int32_t item = BrowserItem();
  if (item < 0 || control_ == nullptr) return;
  // Previous on the first item starts it again; Next on the last does nothing.
  const std::int32_t to = std::max(item + by, 0);
  if (to < control_->Count()) StartedInBrowser(to);
}

bool WMP::PageOnItsWayTo(const std::string& playlist) const {
  return started_ && report_media_ == started_->from && !list_edited_ && EqualsNoCase(sent_list_, playlist) &&
         std::chrono::steady_clock::now() - started_->at < kStartedWait;
}

void WMP::SettleStarted() {
  if (!started_) return;
  const auto found = dictionary_.find(wmp::BrowserItemKey(report_media_));
  const bool there = found != dictionary_.end() && found->second == started_->item;
  if (there || report_media_ != started_->from || std::chrono::steady_clock::now() - started_->at >= kStartedWait) {
    started_.reset();
  }
}

void WMP::SendBrowserResume(const Resume& resume) {
  // Its item is named once the list is read: in its turn at the slot's door.
  AfterLoad(ForThePageAnswered([this, resume] {
    if (!EqualsNoCase(resume.playlist, web_copy_name_)) return;
    const auto item = dictionary_.find(wmp::BrowserItemKey(resume.media));
    if (item == dictionary_.end()) return;
    QueueBrowserCommand("player.playitem=" + std::to_string(item->second));
    StartedInBrowser(item->second);
    if (resume.stopped) {
      QueueBrowserCommand("player.controls=stop");
      return;
    }
    if (resume.seconds > 0) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", resume.seconds);
      QueueBrowserCommand("player.position=" + std::string(seconds));
    }
    if (resume.paused) QueueBrowserCommand("player.controls=pause");
  }));
}

std::optional<SlotResume::Kept> WMP::KeptFromEarlierRun() const {
  if (kept_offered_ || services_.kept_slots == nullptr) return std::nullopt;
  std::optional<SlotResume::Kept> kept = services_.kept_slots->Recall(index(), {Type(), ExecutableFile()});
  if (!kept || kept->played_on != SlotResume::kEarlierRun) return std::nullopt;
  return kept;
}

void WMP::SendKeptResume(const std::string& playlist, const std::string& address) {
  const std::optional<SlotResume::Kept> kept = KeptFromEarlierRun();
  kept_offered_ = true;
  if (!kept || !EqualsNoCase(kept->playlist, playlist) || kept->position < 0) return;
  ResumeKept(*kept, address);
}

void WMP::ResumeKept(const SlotResume::Kept& kept, const std::string& address) {
  // Its item is named once the list is read.
  AfterLoad(ForThePageAnswered([this, kept, address] {
    if (control_ == nullptr || kept.position >= control_->Count()) return;
    Resume resume{web_copy_name_, control_->item(kept.position).name, kept.place, kept.status == kStatusPaused,
                  kept.status == kStatusStopped};
    // Left for the page after it while this one has not got there.
    resume.sent = true;
    resumes_[address] = resume;
    SendBrowserResume(resume);
  }));
}

void WMP::KeepBrowserPlace(const std::string& media, double seconds) {
  const auto item = dictionary_.find(wmp::BrowserItemKey(media));
  if (item == dictionary_.end()) return;
  // The page may name an item its last report did not (that report cut off
  // by its navigation): the slot keeps the item first, then its place in it.
  WasAt(item->second);
  if (services_.kept_slots != nullptr) services_.kept_slots->KeepPlace(index(), item->second, seconds);
}

void WMP::FollowBrowserPlace() {
  if (position_ < 0 || (status_ != kStatusPlaying && status_ != kStatusPaused)) return;
  const auto reported = dictionary_.find(wmp::BrowserItemKey(report_media_));
  if (report_media_.empty() || reported == dictionary_.end() || reported->second != position_) return;
  tracks_.FollowReportedPlace(Seconds(report_position_));
}

void WMP::KeepReportedPlace() {
  if (EditsBrowserList() && !report_media_.empty()) KeepBrowserPlace(report_media_, Seconds(report_position_));
}

}  // namespace kvo
