#include "players/rest_of_list_check.h"

#include <atomic>
#include <exception>
#include <string_view>
#include <utility>

#include "common/background_jobs.h"
#include "common/event_loop.h"

namespace kvo {
namespace {

// Jobs that may run at once: the one wanted, and stopped ones ending (a
// stopped check answers its items at once, and so ends soon).
constexpr std::size_t kChecksAtOnce = 3;

}  // namespace

RestOfListCheck::RestOfListCheck(EventLoop& loop, std::function<void()> ended)
    : loop_(loop),
      ended_(std::move(ended)),
      link_(std::make_shared<Link>(Link{this})),
      jobs_(std::make_unique<BackgroundJobs>(kChecksAtOnce, kChecksAtOnce)) {}

RestOfListCheck::~RestOfListCheck() { link_->check = nullptr; }

void RestOfListCheck::Start(PlaylistFound found) {
  Stop();
  found_ = std::move(found);
  TryStart();
}

void RestOfListCheck::Stop() {
  if (!key_.empty()) jobs_->Stop(key_);
  key_.clear();
  found_.reset();
}

void RestOfListCheck::TryStart() {
  if (!found_ || !key_.empty()) return;
  const std::string key = "check " + std::to_string(started_ + 1);
  auto job = [found = *found_](const std::atomic<bool>& stop) {
    BackgroundJobs::Outcome outcome;
    PlaylistFound checked = found;
    checked.rest_to_check = [&stop, plays = found.rest_to_check](std::string_view item) mutable {
      return stop.load() || plays(item);
    };
    try {
      CheckTheRest(checked);
    } catch (const std::exception& refused) {
      outcome.failures.push_back({"LoadPlaylist", refused.what()});
    }
    return outcome;
  };
  // Told on the loop, whether wanted or stopped: a stopped job's end may
  // let the wanted one start.
  auto ended = [&loop = loop_, link = link_, key] {
    loop.Post([link, key] {
      if (link->check != nullptr) link->check->JobEnded(key);
    });
  };
  // Not started while as many as allowed run: the end of one of them
  // starts it.
  if (!jobs_->Start(key, std::move(job), std::move(ended))) return;
  ++started_;
  key_ = key;
}

void RestOfListCheck::TellAgainLater() {
  loop_.Post([link = link_, key = key_] {
    if (link->check != nullptr) link->check->JobEnded(key);
  });
}

void RestOfListCheck::JobEnded(const std::string& key) {
  if (key_.empty()) return TryStart();
  if (key == key_) ended_();
}

std::optional<RestOfListCheck::Outcome> RestOfListCheck::Take() {
  if (!found_ || key_.empty()) return std::nullopt;
  std::optional<BackgroundJobs::Outcome> ended = jobs_->Take(key_);
  if (!ended) return std::nullopt;
  Outcome outcome{std::move(*found_), std::nullopt};
  outcome.found.rest_to_check = {};
  if (!ended->failures.empty()) outcome.refused = ended->failures.front().why;
  key_.clear();
  found_.reset();
  return outcome;
}

}  // namespace kvo
