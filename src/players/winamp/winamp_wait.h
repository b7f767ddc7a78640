#pragma once

// What a Winamp player waits for, one thing at a time (see winamp_player.h):
// the answer of a message sent to its window, watched on the host's loop,
// or a condition the player looks at (its window came, its program ended).
// Host thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "common/event_loop.h"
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

  // Looks at the condition, or at how long the answer is overdue; none
  // without a loop.
  std::unique_ptr<Timer> timer;
};

}  // namespace kvo
