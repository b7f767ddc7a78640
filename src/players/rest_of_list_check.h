#pragma once

// The check of a playlist's rest that a load left to the slot's door
// (PlaylistFound::rest_to_check: a long list none of whose first items
// plays), made on a thread of its own so that the host thread never reads a
// long list item by item. The door holds the slot's commands meanwhile and
// collects the outcome at its polls. Host thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "players/playlist_read.h"

namespace kvo {

class BackgroundJobs;

class RestOfListCheck {
 public:
  RestOfListCheck();
  // Stops a check that runs, and waits for its thread.
  ~RestOfListCheck();
  RestOfListCheck(const RestOfListCheck&) = delete;
  RestOfListCheck& operator=(const RestOfListCheck&) = delete;

  // Checks the rest of `found`'s list.
  void Start(PlaylistFound found);
  // The list whose check runs or waits to start; null when none does.
  const PlaylistFound* Checking() const { return found_ ? &*found_ : nullptr; }
  // Stops the check: its outcome is not wanted.
  void Stop();

  struct Outcome {
    PlaylistFound found;                 // its rest checked
    std::optional<std::string> refused;  // why nothing is to be loaded, as the load's check says it
  };
  // The outcome of the check once it ended; nothing while it runs or waits
  // to start (a thread is started for it, when it can, here).
  std::optional<Outcome> Take();

 private:
  void TryStart();

  std::unique_ptr<BackgroundJobs> jobs_;
  std::optional<PlaylistFound> found_;
  std::string key_;  // the running job's; empty: not started yet
  std::uint64_t started_ = 0;
};

}  // namespace kvo
