#include "kvohost/site/repeated_answers.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/event_loop.h"
#include "common/trap.h"

namespace kvo::host {
namespace {

// Appends a field to a key, its length first, so that no two requests
// share a key.
void AddField(std::string& key, std::string_view field) {
  key += std::to_string(field.size());
  key += ':';
  key += field;
}

}  // namespace

RepeatedAnswers::RepeatedAnswers(EventLoop& loop) : loop_(loop) {}

std::optional<std::string> RepeatedAnswers::KeyOf(const HttpRequest& request) {
  if (request.method != "GET" || !request.body.empty()) return std::nullopt;
  std::string key;
  AddField(key, request.remote_address);
  AddField(key, request.auth_user);
  AddField(key, request.path);
  for (const auto& [name, value] : request.query) {
    AddField(key, name);
    AddField(key, value);
  }
  return key;
}

void RepeatedAnswers::Keep(const HttpRequest& request, HttpAnswer answer, bool changes_state,
                           std::function<void()> repeated) {
  std::optional<std::string> key = KeyOf(request);
  if (!key || answer.file) return;
  auto kept = std::make_shared<const Kept>(Kept{std::move(answer), changes_state, std::move(repeated)});
  loop_.ChangedNothing();
  loop_.AtUnchangedTurnEnd([this, key = std::move(*key), kept = std::move(kept)] { Publish(key, kept); });
}

void RepeatedAnswers::Publish(const std::string& key, const std::shared_ptr<const Kept>& kept) {
  auto next = std::make_shared<Snapshot>();
  next->changes = loop_.Changes();
  {
    std::lock_guard lock(mutex_);
    if (published_ && published_->changes == next->changes && published_->answers.size() < kMostKept) {
      next->answers = published_->answers;
    }
  }
  next->answers.insert_or_assign(key, kept);
  std::lock_guard lock(mutex_);
  published_ = std::move(next);
}

std::shared_ptr<const RepeatedAnswers::Kept> RepeatedAnswers::Find(const HttpRequest& request) const {
  std::shared_ptr<const Snapshot> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot = published_;
  }
  if (!snapshot || snapshot->changes != loop_.Changes()) return nullptr;
  const std::optional<std::string> key = KeyOf(request);
  if (!key) return nullptr;
  const auto found = snapshot->answers.find(*key);
  return found == snapshot->answers.end() ? nullptr : found->second;
}

void RepeatedAnswers::Repeated(const std::shared_ptr<const Kept>& kept) {
  {
    std::lock_guard lock(mutex_);
    const bool first = repeats_.empty();
    if (std::find(repeats_.begin(), repeats_.end(), kept) == repeats_.end()) repeats_.push_back(kept);
    if (!first) return;  // a message is on its way and takes this one too
  }
  loop_.SentQueue().SendWithoutWaiting([this] { TakeRepeats(); }, [](std::exception_ptr) {});
}

void RepeatedAnswers::TakeRepeats() {
  std::vector<std::shared_ptr<const Kept>> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(repeats_);
  }
  for (const auto& kept : taken) {
    if (kept->repeated) RunTrapped(kept->repeated, [](const std::exception&) {});
  }
  loop_.ChangedNothing();
}

}  // namespace kvo::host
