/*
 * Runs each keyed job on its own thread and keeps an entry for it until the outcome is taken or
 * dropped. The owner thread alone walks and changes the list, while a job's thread works on its
 * own heap-held entry, whose address stays good as the list changes. The outcome crosses over
 * through `done`: it is written before the release store and read after an acquire load has seen
 * true.
 */
#include "common/background_jobs.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace kvo {

BackgroundJobs::BackgroundJobs(std::size_t running, std::size_t kept) : running_limit_(running), kept_limit_(kept) {}

BackgroundJobs::~BackgroundJobs() {
  // All flags are set before the first join, so the jobs wind down side by side.
  for (const auto& entry : entries_) entry->stop = true;
  for (const auto& entry : entries_) {
    if (entry->thread.joinable()) entry->thread.join();
  }
}

bool BackgroundJobs::Start(const std::string& key, Job job, std::function<void()> ended) {
  Tidy();
  // A stopped job holds its key, and its place under the running limit, until it ends, so a new
  // start under that key can be refused meanwhile.
  if (Find(key) != nullptr) return false;
  const auto running = std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) { return !entry->done; });
  if (static_cast<std::size_t>(running) >= running_limit_) return false;
  auto entry = std::make_unique<Entry>();
  entry->key = key;
  Entry* const own = entry.get();
  own->thread = std::thread([own, job = std::move(job), ended = std::move(ended)] {
    Outcome outcome;
    try {
      outcome = job(own->stop);
    } catch (const std::exception& error) {
      outcome.failures.push_back({"background job " + own->key, error.what()});
    } catch (...) {
      outcome.failures.push_back({"background job " + own->key, "unknown error"});
    }
    // A job stopped lets go of what it made here, on its own thread: no one
    // takes it (it may be large, and as long to free as it was to make).
    if (own->stop.load()) outcome = Outcome{};
    own->outcome = std::move(outcome);
    own->done.store(true, std::memory_order_release);
    // Comes after `done`, so a Take it prompts finds the outcome. The join waits for this call
    // too, so it must not wait for the owner thread.
    if (ended) ended();
  });
  entries_.push_back(std::move(entry));
  return true;
}

std::optional<BackgroundJobs::Outcome> BackgroundJobs::Take(const std::string& key) {
  Tidy();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    Entry& entry = **it;
    if (entry.key != key) continue;
    if (!entry.done.load(std::memory_order_acquire)) return std::nullopt;
    // The job may have ended after Tidy passed it, so its thread can still need joining here.
    if (entry.thread.joinable()) entry.thread.join();
    Outcome outcome = std::move(entry.outcome);
    entries_.erase(it);
    return outcome;
  }
  return std::nullopt;
}

void BackgroundJobs::Stop(const std::string& key) {
  Entry* const entry = Find(key);
  if (entry == nullptr) return;
  entry->stop = true;
  entry->unwanted = true;
  Tidy();
}

void BackgroundJobs::Tidy() {
  std::size_t finished = 0;
  for (auto it = entries_.begin(); it != entries_.end();) {
    Entry& entry = **it;
    if (!entry.done.load(std::memory_order_acquire)) {
      ++it;
      continue;
    }
    if (entry.thread.joinable()) entry.thread.join();
    if (entry.unwanted) {
      it = entries_.erase(it);
      continue;
    }
    ++finished;
    ++it;
  }
  // The list is in order of starting: with a limit of 16 and 17 finished outcomes, the one started
  // first goes, even if it ended last.
  for (auto it = entries_.begin(); it != entries_.end() && finished > kept_limit_;) {
    if ((*it)->done.load(std::memory_order_acquire)) {
      it = entries_.erase(it);
      --finished;
    } else {
      ++it;
    }
  }
}

BackgroundJobs::Entry* BackgroundJobs::Find(const std::string& key) {
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry->key == key; });
  return found == entries_.end() ? nullptr : found->get();
}

}  // namespace kvo
