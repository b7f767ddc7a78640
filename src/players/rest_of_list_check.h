#pragma once

// The check of a playlist's rest that a load left to the slot's door
// (PlaylistFound::rest_to_check: a long list none of whose first items
// plays), made by a background job so that the host thread never reads a
// long list item by item. Its end is handed to the host thread's loop: the
// door hears of it there, with no poll of its slot. Host thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "players/playlist_read.h"

namespace kvo {

class BackgroundJobs;
class EventLoop;

class RestOfListCheck {
 public:
  // `ended` runs on `loop`'s thread, from a handler of its own, once a
  // check started here has ended and its outcome can be taken (Take).
  RestOfListCheck(EventLoop& loop, std::function<void()> ended);
  // Stops a check that runs, and waits for its job.
  ~RestOfListCheck();
  RestOfListCheck(const RestOfListCheck&) = delete;
  RestOfListCheck& operator=(const RestOfListCheck&) = delete;

  // Checks the rest of `found`'s list, in place of a check that runs.
  void Start(PlaylistFound found);
  // The list whose check runs, waits to start or waits to be taken; null
  // when none does.
  const PlaylistFound* Checking() const { return found_ ? &*found_ : nullptr; }
  // Runs `ended` again, from a later handler of the loop's (its owner was
  // busy when it ran).
  void TellAgainLater();
  // Stops the check: its outcome is not wanted, and `ended` is not run.
  void Stop();

  struct Outcome {
    PlaylistFound found;                 // its rest checked (none left to check)
    std::optional<std::string> refused;  // why nothing is to be loaded, as the load's check says it
  };
  // The outcome of the check once it has ended; nothing while it runs.
  std::optional<Outcome> Take();

 private:
  // The way back from a job's thread to this object, through the loop:
  // none once this object is gone. Host thread only.
  struct Link {
    RestOfListCheck* check = nullptr;
  };
  // Starts the job of the check that waits to start, when a job may start
  // (the checks stopped end first).
  void TryStart();
  // A job has ended (posted).
  void JobEnded(const std::string& key);

  EventLoop& loop_;
  std::function<void()> ended_;
  std::shared_ptr<Link> link_;
  std::unique_ptr<BackgroundJobs> jobs_;
  std::optional<PlaylistFound> found_;
  std::string key_;  // the job's of found_; empty: not started yet
  std::uint64_t started_ = 0;
};

}  // namespace kvo
