#include "players/rest_of_list_check.h"

#include <atomic>
#include <exception>
#include <string_view>
#include <utility>

#include "common/background_jobs.h"

namespace kvo {
namespace {

// Checks that may run at once: one wanted, stopped ones ending.
constexpr std::size_t kChecksAtOnce = 3;

}  // namespace

RestOfListCheck::RestOfListCheck() : jobs_(std::make_unique<BackgroundJobs>(kChecksAtOnce, kChecksAtOnce)) {}

RestOfListCheck::~RestOfListCheck() = default;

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
  const std::string key = "check " + std::to_string(started_ + 1);
  // A stopped check answers its items at once, and so ends soon.
  const bool started = jobs_->Start(key, [found = *found_](const std::atomic<bool>& stop) {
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
  });
  if (!started) return;
  ++started_;
  key_ = key;
}

std::optional<RestOfListCheck::Outcome> RestOfListCheck::Take() {
  if (!found_) return std::nullopt;
  if (key_.empty()) TryStart();
  if (key_.empty()) return std::nullopt;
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
