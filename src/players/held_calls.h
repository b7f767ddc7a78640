#pragma once

// The calls a slot's door holds while the slot waits (slot_door.h): kept
// in the order given, and run in that order once the wait is over, so that
// every command is done in its order. A call that belongs to a load given
// before it (it plays, shuffles or names that playlist, or is the caller's
// own effect of it) is dropped when the load loaded nothing; a load among
// the held calls makes the calls after it its own. A line that says what
// was dropped names the commands (the members of the member table), never
// a caller's own effects. Host thread only.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote_protocol/members.h"

namespace kvo {

class HeldCalls {
 public:
  enum class Kind : std::uint8_t {
    kOther,
    kLoad,    // gives the player a playlist
    kOfLoad,  // belongs to the load given before it
  };
  // A call of `member`, as its row says (remote::Member::of_load).
  static constexpr Kind KindOf(const remote::Member& member) noexcept {
    switch (member.of_load) {
      case remote::OfLoad::kNo: break;
      case remote::OfLoad::kLoad: return Kind::kLoad;
      case remote::OfLoad::kYes: return Kind::kOfLoad;
    }
    return Kind::kOther;
  }
  // The name of a caller's own effect of a load (a playlist device naming
  // the player, a page's resume), written in the code: a member of the
  // member table named so does not compile (a command is held as its row
  // says, KindOf). Found by name, not by pointer: a sanitizer's check of a
  // pointer against null is no constant expression.
  struct Effect {
    consteval Effect(const char* effect) : name(effect) {  // not explicit: written as a literal
      for (const remote::Member& member : remote::kMembers) {
        if (member.name == name) throw "a command is held as its row says";  // not a constant: the build stops here
      }
    }
    std::string_view name;
  };
  struct Call {
    std::string_view member;  // the member's name, as the member table spells it, or an effect's
    Kind kind = Kind::kOther;
    // When it was given, by the clock of whoever drops calls held too long.
    std::chrono::system_clock::time_point given{};
    std::function<void()> run;
  };
  // Says why a call is not run (it was held too long); nothing: it runs.
  using Drop = std::function<bool(const Call&)>;
  // Told of a call that failed; the calls after it run.
  using Failed = std::function<void(const Call&, const std::exception&)>;

  void Hold(Call call) { calls_.push_back(std::move(call)); }
  // Holds `call` as the `place`-th (from 0) of the calls held, before those
  // after it (a running call's next step, before what was given meanwhile).
  void HoldAt(std::size_t place, Call call) {
    calls_.insert(calls_.begin() + static_cast<std::ptrdiff_t>(std::min(place, calls_.size())), std::move(call));
  }
  // Holds a caller's own effect of the load given before it (`given` as a
  // Call's).
  void Hold(Effect effect, std::function<void()> run, std::chrono::system_clock::time_point given = {}) {
    calls_.push_back({effect.name, Kind::kOfLoad, given, std::move(run)});
  }
  // The call is a command (a member of the member set), which a line names
  // when it is dropped; a caller's own effect is none.
  static bool IsCommand(const Call& call) noexcept;
  bool Empty() const noexcept { return calls_.empty(); }
  std::size_t Size() const noexcept { return calls_.size(); }

  // The load the held calls follow ended: it loaded its playlist, or
  // (false) it loaded nothing, and its calls are dropped when they come up.
  void LoadEnded(bool loaded) noexcept { loaded_ = loaded; }
  // Drops every held call unrun (what they waited for will not come): the
  // members of the commands among them (IsCommand), in their order, but
  // those of the load they followed, which go with it unnamed.
  std::vector<std::string_view> Forget();

  // Runs the held calls in their order, each once, but those of a load that
  // loaded nothing and those `drop` takes (with a load dropped, its calls
  // go too). A call that runs may make the
  // player wait in its turn (`waits` then says so): the calls after it stay
  // held for the next Release. Calls held meanwhile join the end. Called
  // again from within a call it runs, it does nothing: the running Release
  // goes on.
  void Release(const std::function<bool()>& waits, const Drop& drop = {}, const Failed& failed = {});

 private:
  std::deque<Call> calls_;
  bool releasing_ = false;
  // The load the calls follow loaded its playlist, or has not ended yet.
  bool loaded_ = true;
};

// What a caller does once the playlist it gave is loaded (Player::AfterLoad).
inline constexpr HeldCalls::Effect kAfterLoad{"AfterLoad"};

// The members named, in the order first named, each followed by how often
// where it is more than once: "NextTrack (10 times), PausePlayer".
std::string CountedNames(std::span<const std::string_view> members);

}  // namespace kvo
