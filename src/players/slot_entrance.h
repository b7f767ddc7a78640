#pragma once

// The door of a slot (slot_door.h) as the players behind it reach it: they
// tell it when what they waited for is over and how a load ended, and put
// through it the commands they give the slot themselves (a slot put back
// where it was) and what they do once a load is done. Host thread only.

#include <functional>

namespace kvo::remote {
struct Member;
}

namespace kvo {

class SlotEntrance {
 public:
  // What the slot's player waited for (Player::Waits) is over: the commands
  // held in the door go on, in their order.
  virtual void WaitOver() = 0;
  // The load given last has ended: it loaded its playlist, or (false) it
  // loaded nothing, and the commands of that load held in the door are
  // dropped as they come up.
  virtual void LoadEnded(bool loaded) = 0;
  // Runs `then` once the playlist given last is loaded, in its turn among
  // the commands held (Player::AfterLoad).
  virtual void AfterLoad(std::function<void()> then) = 0;
  // Puts a call of the command `member` through the door, in its turn:
  // `run` runs now, or once the commands given before it have.
  virtual void Enter(const remote::Member& member, std::function<void()> run) = 0;

 protected:
  ~SlotEntrance() = default;
};

}  // namespace kvo
