// The Winamp player: its calls, and what a call waits for (Winamp's answer,
// its window, its program's end) without holding up the host thread, while
// the slot's door holds the calls given meanwhile.

#include <utility>

#include "common/event_loop.h"
#include "players/held_calls.h"
#include "players/player_services.h"
#include "players/slot_programs.h"
#include "players/winamp/winamp_format.h"
#include "players/winamp/winamp_player.h"
#include "players/winamp/winamp_wait.h"

namespace kvo {
namespace {

using Clock = std::chrono::steady_clock;

// How often an awaited answer is checked for being overdue.
constexpr std::chrono::milliseconds kOverdueLook{500};

}  // namespace

// ---- Its calls.

bool Winamp::Waiting() const noexcept { return wait_ != nullptr && !hung_; }

void Winamp::Call(std::string_view member, const std::function<void()>& body) {
  if (Refuses(member)) return;
  struct Running {
    int& count;
    explicit Running(int& c) : count(++c) {}
    ~Running() { --count; }
  } running(calls_running_);
  const bool posted_before = std::exchange(posted_in_call_, false);
  body();
  if (posted_in_call_) unanswered_calls_.push_back(member);
  posted_in_call_ = posted_before;
}

// ---- Winamp's answers.

winmsg::PendingAnswer::State Winamp::SendBriefly(std::int32_t code, std::int64_t parameter,
                                                 winmsg::PendingAnswer& answer) {
  answer = services_.windows.Get().StartSendMessage(Handle(), {winmsg::kWmUser, parameter, code, {}});
  const winmsg::PendingAnswer::State state = answer.Await(kAnswerWait);
  last_message_result_ = state == winmsg::PendingAnswer::State::kAnswered ? answer.Answer() : 0;
  // Winamp takes its messages in order: the commands posted before are done.
  if (state == winmsg::PendingAnswer::State::kAnswered) unanswered_calls_.clear();
  return state;
}

void Winamp::Ask(std::int32_t code, std::int64_t parameter, Answered then) {
  if (Handle() == 0 || wait_ != nullptr) return then(std::nullopt);
  winmsg::PendingAnswer answer;
  switch (SendBriefly(code, parameter, answer)) {
    case winmsg::PendingAnswer::State::kAnswered: return then(answer.Answer());
    case winmsg::PendingAnswer::State::kFailed: return then(std::nullopt);
    case winmsg::PendingAnswer::State::kWaiting: return AwaitAnswer(std::move(answer), std::move(then));
  }
}

std::optional<std::int64_t> Winamp::AskNow(std::int32_t code, std::int64_t parameter) {
  // A call that runs (a poll inside it) leaves Winamp to the call.
  if (Handle() == 0 || wait_ != nullptr || calls_running_ > 0) return std::nullopt;
  winmsg::PendingAnswer answer;
  switch (SendBriefly(code, parameter, answer)) {
    case winmsg::PendingAnswer::State::kAnswered: return answer.Answer();
    case winmsg::PendingAnswer::State::kFailed: return std::nullopt;
    case winmsg::PendingAnswer::State::kWaiting: AwaitAnswer(std::move(answer), {}); return std::nullopt;
  }
  return std::nullopt;
}

bool Winamp::Answering() const noexcept { return wait_ == nullptr || wait_->what != Awaited::kAnswer; }

void Winamp::AwaitAnswer(winmsg::PendingAnswer answer, Answered then) {
  wait_ = std::make_unique<Wait>();
  wait_->what = Awaited::kAnswer;
  wait_->answer = std::move(answer);
  wait_->answered = std::move(then);
  if (EventLoop* loop = services_.loop.HostLoop()) {
    wait_->watch = std::make_unique<winmsg::AnswerWatch>(loop->Context(), wait_->answer, [this] { LookAtWait(true); });
    wait_->timer = std::make_unique<Timer>(*loop, [this] { LookAtWait(); });
    wait_->timer->SetInterval(kOverdueLook);
    wait_->timer->SetEnabled(true);
  }
}

void Winamp::AwaitCondition(Awaited what, std::function<bool()> met, std::chrono::milliseconds bound,
                            std::function<void(bool met)> then) {
  wait_ = std::make_unique<Wait>();
  wait_->what = what;
  wait_->met = std::move(met);
  wait_->bound = bound;
  wait_->ended = std::move(then);
  EventLoop* loop = services_.loop.HostLoop();
  // Watched before the first look: what comes between them is told.
  if (loop != nullptr) WatchCondition(*loop);
  if (wait_->met()) return EndConditionWait(true);
  if (loop == nullptr) return;  // the polls look
  wait_->timer = std::make_unique<Timer>(*loop, [this] { LookAtWait(); });
  wait_->timer->SetInterval(bound);
  wait_->timer->SetEnabled(true);
}

void Winamp::WatchCondition(EventLoop& loop) {
  if (wait_->what == Awaited::kProgramEnd) {
    wait_->program_end = services_.launcher.WatchSlotProgramEnd(index(), loop, [this] { LookAtWait(); });
    return;
  }
  // The window: each change of the windows folder has it looked for again.
  if (!wait_->windows) wait_->windows.emplace(services_.windows.Get().Folder());
  if (!wait_->windows->Watching()) return;  // the polls look
  wait_->windows_news = std::make_unique<ReadableWatch>(loop.Context(), wait_->windows->Descriptor(), [this, &loop] {
    wait_->windows->Take();
    // The lookup's own watch of the folder (one of the loop's) sees the
    // change too, even within a look of the loop's watches.
    loop.Watches().LookAgain();
    LookAtWait(true);
  });
}

void Winamp::LookAtWait(bool woken) {
  if (wait_ == nullptr) return;
  if (wait_->what != Awaited::kAnswer) {
    // Woken by the windows folder's news: its next news is waited for.
    if (woken) WatchCondition(*services_.loop.HostLoop());
    if (wait_->met()) return EndConditionWait(true);
    if (wait_->what == Awaited::kWindow && Clock::now() - wait_->since >= kNotAnsweringAfter &&
        !std::exchange(wait_->not_answering_logged, true)) {
      services_.log.WriteLog("kvoMusic", Name() + " is not answering: the Winamp program started for it has shown no window for " +
                                             std::to_string(kNotAnsweringAfter.count()) + " s");
    }
    if (Clock::now() - wait_->since >= wait_->bound) EndConditionWait(false);
    return;
  }
  switch (wait_->answer.Poll()) {
    case winmsg::PendingAnswer::State::kAnswered: return EndAnswerWait(wait_->answer.Answer());
    case winmsg::PendingAnswer::State::kFailed: return EndAnswerWait(std::nullopt);
    case winmsg::PendingAnswer::State::kWaiting: break;
  }
  if (woken) {
    // Woken with part of the answer: the rest is watched for.
    EventLoop* loop = services_.loop.HostLoop();
    wait_->watch = std::make_unique<winmsg::AnswerWatch>(loop->Context(), wait_->answer, [this] { LookAtWait(true); });
  }
  Overdue();
}

void Winamp::EndAnswerWait(std::optional<std::int64_t> answer) {
  const std::unique_ptr<Wait> ended = std::move(wait_);
  if (answer) last_message_result_ = *answer;
  if (answer) unanswered_calls_.clear();
  if (answer && (hung_ || ended->not_answering_logged)) {
    services_.log.WriteLog("kvoMusic", Name() + " window " + std::to_string(Handle()) + " answers again");
  }
  hung_ = false;
  if (ended->answered) ended->answered(answer);
  WaitOver();
}

void Winamp::EndConditionWait(bool met) {
  // The wait goes before its continuation runs: none of its watches tells
  // it again while the continuation lets events run.
  const std::function<void(bool)> then = std::move(wait_->ended);
  wait_.reset();
  then(met);
  WaitOver();
}

void Winamp::Overdue() {
  const Clock::duration waited = Clock::now() - wait_->since;
  if (waited >= kNotAnsweringAfter && !wait_->not_answering_logged) {
    wait_->not_answering_logged = true;
    services_.log.WriteLog("kvoMusic", Name() + " window " + std::to_string(Handle()) +
                                           " is not answering; its last state stays until it answers again");
  }
  if (waited < kHungAfter || hung_) return;
  // Hung: the call that waited goes on without the answer, the calls held
  // behind it are refused (a load ends the program), and so are those
  // given until Winamp answers (the answer is still watched for).
  hung_ = true;
  if (Answered then = std::exchange(wait_->answered, {})) then(std::nullopt);
  WaitOver();
}

// ---- Starting and closing Winamp.

void Winamp::StartWinamp(const std::string& playlist_file, std::function<void(bool came)> then) {
  program_gone_ = false;
  // One program per slot: while the program started earlier for the slot
  // runs (its window not attached yet), none is started; its window is the
  // one awaited.
  services_.launcher.StartSlotProgram(index(), ExecutableFile(), winamp::WinampArguments(index(), playlist_file));
  AwaitCondition(
      Awaited::kWindow,
      [this] {
        if (Handle() == 0) {
          if (const winmsg::Hwnd window = services_.slots.FindSlotWindow(index())) SetHandle(window);
        }
        return Handle() != 0;
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(kHungAfter),
      [this, then = std::move(then)](bool came) {
        // A window that never came: the slot holds no Winamp, and a load
        // starts one again; while its program runs, it does not answer, and
        // that load ends it.
        if (!came) {
          program_gone_ = true;
          start_hung_ = services_.launcher.SlotProgramRuns(index());
        }
        if (came) services_.log.Trap(Name() + " SetHandle", [&] { ReadPlaylistOfAttachedWinamp(); });
        then(came);
      });
}

void Winamp::CloseWinamp(std::function<void()> then) {
  const std::string trap = Name() + " UnloadPlayer";
  if (Handle() == 0) return EndProgram(std::move(then));
  if (hung_) {
    // It has not answered for kHungAfter: it would not end when asked.
    const std::int32_t window = Handle();
    // What it had not taken of the commands posted to it goes with it.
    const std::vector<std::string_view> dropped = std::exchange(unanswered_calls_, {});
    bool killed = false;
    services_.log.Trap(trap, [&] { killed = services_.launcher.KillSlotProgram(index()); });
    ForgetWindow();
    wait_.reset();
    hung_ = false;
    if (killed) {
      const std::string not_done = dropped.empty() ? std::string()
                                                   : "; " + std::to_string(dropped.size()) +
                                                         (dropped.size() == 1 ? " command" : " commands") +
                                                         " given to it were not carried out: " + CountedNames(dropped);
      services_.log.WriteLog("kvoMusic", Name() + " window " + std::to_string(window) +
                                             " did not answer: its Winamp program was ended" + not_done);
    }
    return then();
  }
  services_.log.Trap(trap, [&] { PostCommand(winamp::kCmdClose); });
  posted_in_call_ = false;  // the close is no command its end drops
  // Winamp handles its messages in order: a message sent after the close is
  // answered once the close is handled, and not at all when the window
  // closed.
  Ask(winamp::kUserPlayState, 0, [this, trap, then = std::move(then)](std::optional<std::int64_t>) mutable {
    if (hung_) return CloseWinamp(std::move(then));  // it has not answered for kHungAfter
    services_.log.Trap(trap, [&] {
      if (Handle() != 0 && !services_.windows.Get().IsWindow(Handle())) ForgetWindow();
    });
    // A window that would not close keeps its handle; its program is ended below.
    EndProgram(std::move(then));
  });
}

void Winamp::EndProgram(std::function<void()> then) {
  const std::string trap = Name() + " UnloadPlayer";
  if (std::exchange(start_hung_, false)) {
    // It never showed its window: it would not end when asked.
    bool killed = false;
    services_.log.Trap(trap, [&] { killed = services_.launcher.KillSlotProgram(index()); });
    if (killed) {
      services_.log.WriteLog("kvoMusic", Name() + " did not answer: its Winamp program, which never showed its window, was ended");
    }
    return then();
  }
  // One that closed its window ends by itself and is collected; one whose
  // window never came or would not close is asked to end, and killed after
  // the grace time.
  services_.log.Trap(trap, [&] { services_.launcher.AskSlotProgramToEnd(index()); });
  AwaitCondition(
      Awaited::kProgramEnd, [this] { return !services_.launcher.SlotProgramRuns(index()); }, SlotPrograms::kGrace,
      [this, trap, then = std::move(then)](bool ended) {
        services_.log.Trap(trap, [&] {
          if (ended) {
            services_.launcher.EndSlotProgram(index());
          } else {
            services_.launcher.KillSlotProgram(index());
          }
        });
        then();
      });
}

}  // namespace kvo
