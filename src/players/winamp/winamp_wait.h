#pragma once

// What a Winamp player waits for, one thing at a time (see winamp_player.h):
// the answer of a message sent to its window, or a condition the player
// looks at (its window came, its program ended), each watched on the host's
// loop by the event that tells it (the answer's connection, the windows
// folder's changes, the program watcher's word of the program's end).
// Host thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "common/event_loop.h"
#include "common/folder_watch.h"
#include "platform/process/child_process.h"
#include "platform/winmsg/winmsg.h"
#include "players/winamp/winamp_player.h"

namespace kvo {

struct Winamp::Wait {
  using Clock = std::chrono::steady_clock;

  Awaited what = Awaited::kAnswer;
  Clock::time_point since = Clock::now();

  // An answer: the message's, its watch on the loop (none without a loop:
  // the polls look), and what the call that waits does with it.
  winmsg::PendingAnswer answer;
  std::unique_ptr<winmsg::AnswerWatch> watch;
  Answered answered;
  bool not_answering_logged = false;

  // A condition, and how long it is waited for.
  std::function<bool()> met;
  std::chrono::milliseconds bound{0};
  std::function<void(bool)> ended;
  // What tells the condition may have changed: the windows folder's
  // changes (its watch, and the wait for its news on the loop) for a
  // window, the program's end for a program; none without a loop (the
  // polls look).
  std::optional<FolderWatch> windows;
  std::unique_ptr<ReadableWatch> windows_news;
  std::optional<process::EndWatch> program_end;

  // Ends the condition's wait at its bound, or looks at how long the answer
  // is overdue; none without a loop.
  std::unique_ptr<Timer> timer;
};

}  // namespace kvo
