/*
 * Fills, finds and releases the slots' doors, and chooses what stands behind each. A slot is built
 * in order: Put makes the player and its door, SetUp gives it its properties and, for a program on
 * another computer, a forwarder, and ComeBack then wraps players that stayed local. Both wrappers
 * take over the player found behind the door, while the door itself stays the same.
 */
#include "players/slot_table.h"

#include <iterator>

#include "common/path_text.h"
#include "common/vb_error.h"
#include "players/player_registry.h"
#include "players/remote_forwarder.h"
#include "players/slot_comeback.h"

namespace kvo {

// Left to the members' own destruction, services_ would go before gPlayers, being declared after
// it, and the array would release its slots from 20 down.
SlotTable::~SlotTable() {
  // Players may call up into their program while they are released: they go
  // first, in slot order, while the rest of the program is still alive.
  for (auto& player : gPlayers) player.reset();
}

void SlotTable::CheckSlot(int slot) {
  if (!IsSlot(slot)) throw VbError(kErrSubscript, "Subscript out of range");
}

SlotDoor& SlotTable::At(int slot) const {
  // The range check must come before the cast, which would turn -1 into a huge index.
  CheckSlot(slot);
  const auto& player = gPlayers[static_cast<std::size_t>(slot)];
  if (!player) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  return *player;
}

SlotDoor* SlotTable::Find(int slot) const noexcept { return IsSlot(slot) ? gPlayers[slot].get() : nullptr; }

std::shared_ptr<SlotDoor> SlotTable::Hold(int slot) const noexcept { return IsSlot(slot) ? gPlayers[slot] : nullptr; }

Player* SlotTable::FrontOf(int slot) const noexcept {
  const SlotDoor* door = Find(slot);
  return door != nullptr ? &door->Front() : nullptr;
}

void SlotTable::Put(int slot, PlayerType type) {
  CheckSlot(slot);
  // This drops the table's share only: a door still held through Hold lives on until its holder
  // lets go. If CreatePlayer throws, the slot stays empty.
  gPlayers[slot].reset();  // the old player closes its program before the new one exists
  gPlayers[slot] = std::make_shared<SlotDoor>(CreatePlayer(type, services_, listener_), services_);
}

void SlotTable::Put(int slot, std::shared_ptr<Player> player) {
  CheckSlot(slot);
  // Here the new door is made before the old one is released; a null player empties the slot.
  gPlayers[slot] = player != nullptr ? std::make_shared<SlotDoor>(std::move(player), services_) : nullptr;
}

void SlotTable::Empty(int slot) noexcept {
  if (IsSlot(slot)) gPlayers[slot].reset();
}

std::int16_t& SlotTable::FirstSlot(int type) noexcept {
  // In type-code order (PlayerType), one for each kind.
  static constexpr std::int16_t SlotTable::*kFirsts[] = {&SlotTable::gFirstCDJ, &SlotTable::gFirstAudrey,
                                                         &SlotTable::gFirstWinamp, &SlotTable::gFirstWMP,
                                                         &SlotTable::gFirstSliMP3, &SlotTable::gFirstCustom};
  static_assert(std::size(kFirsts) == kPlayerTypeCount, "one first slot for each kind");
  // The type is not checked here, so callers must pass a code from 0 to 5.
  return this->*kFirsts[type];
}

void SlotTable::SetUp(int slot, PlayerType type, int ordinal) {
  // At throws for an empty slot, so the slot can be dereferenced further down.
  Player& player = At(slot);
  const PlayerKind& kind = KindOf(type);
  for (const SetUpStep step : kind.set_up) {
    switch (step) {
      case SetUpStep::kName: player.SetName(SlotName(kind, ordinal)); break;
      case SetUpStep::kIndex: player.SetIndex(static_cast<std::int16_t>(slot)); break;
      case SetUpStep::kIcon: player.SetIcon(std::string(kind.icon)); break;
      case SetUpStep::kHandle: player.SetHandle(kind.set_up_handle); break;
      case SetUpStep::kAvailable: player.SetAvailable(gPlayerEnabled[slot]); break;
      case SetUpStep::kExecutable: player.SetExecutableFile(gExe[slot]); break;
    }
  }
  // A kind without set-up steps is never forwarded, even when its path names another computer.
  if (kind.set_up.empty() || !IsRemoteProgramPath(gExe[slot], services_.settings.gLocalComputer)) return;
  SlotDoor& door = *gPlayers[slot];
  std::shared_ptr<BasicPlayer> own = std::dynamic_pointer_cast<BasicPlayer>(door.HeldFront());
  // This also keeps a repeated SetUp from putting one forwarder in front of another.
  if (own == nullptr || own->IsRemote()) return;  // already forwarded, or not a kind's own player
  door.PutFront(std::make_shared<RemoteForwarder>(std::move(own), services_, kind.not_forwarded, kind.resumes_on_server));
}

// Call this after SetUp, since a forwarder is recognised by IsRemote and must already be there to
// keep the comeback off.
void SlotTable::ComeBack(int slot, PlayerType type) {
  if (KindOf(type).comes_back == Comeback::kNone || !IsSlot(slot) || gPlayers[slot] == nullptr) return;
  SlotDoor& door = *gPlayers[slot];
  std::shared_ptr<BasicPlayer> own = std::dynamic_pointer_cast<BasicPlayer>(door.HeldFront());
  if (own == nullptr || own->IsRemote() || own->Type() != type) return;
  door.PutFront(std::make_shared<SlotComeback>(std::move(own), services_, listener_));
}

}  // namespace kvo
