#pragma once

// Work that runs on threads of its own while one owner thread (the host's)
// starts it under a key and later collects what it found, never waiting for
// it. A job is given a stop flag; destroying the jobs sets every flag and
// waits for each job to end, so a job watches the flag in anything that may
// take long. A job touches nothing of its owner's: it returns its value and
// the failures it trapped, for the owner to log.

#include <any>
#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvo {

class BackgroundJobs {
 public:
  // A trapped failure: what failed and why.
  struct Failure {
    std::string what;
    std::string why;
  };
  struct Outcome {
    std::string value;
    std::vector<Failure> failures;
    // What the job made besides a text, for its owner to take over whole.
    std::any made;
  };
  using Job = std::function<Outcome(const std::atomic<bool>& stop)>;

  // At most `running` jobs run at once, and at most `kept` finished outcomes
  // wait to be collected (the oldest is dropped).
  explicit BackgroundJobs(std::size_t running = 4, std::size_t kept = 16);
  // Sets every job's stop flag and waits for the jobs to end.
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  // Starts `job` under `key` on a thread of its own, unless a job of that key
  // runs or waits to be collected, or as many as allowed run already. True
  // when it was started. Throws what starting a thread throws. `ended`, when
  // given, is called on the job's thread once its outcome can be taken (or,
  // for a job stopped, once it is let go of): it hands the news to the
  // owner's loop (EventLoop::Post), and touches nothing of the owner's.
  bool Start(const std::string& key, Job job, std::function<void()> ended = {});
  // The outcome of the finished job of `key`, which is then forgotten;
  // nothing while it runs or when there is none.
  std::optional<Outcome> Take(const std::string& key);
  // Sets the stop flag of the job of `key` (a job no longer wanted), whose
  // outcome is then forgotten as it ends (what it made is let go of on its
  // own thread); nothing when there is none.
  void Stop(const std::string& key);

 private:
  struct Entry {
    std::string key;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    bool unwanted = false;  // stopped by its owner: its outcome is dropped
    Outcome outcome;        // written by the job's thread before `done`
    std::thread thread;
  };

  // Joins the threads of finished jobs and drops the oldest outcomes past
  // the limit. Owner thread.
  void Tidy();
  Entry* Find(const std::string& key);

  const std::size_t running_limit_;
  const std::size_t kept_limit_;
  std::list<std::unique_ptr<Entry>> entries_;  // oldest first
};

}  // namespace kvo
