#pragma once

// The table of player slots that the plug-in and the remote server share:
// 21 slots numbered 0 to 20, assigned type by type in type-code order, each
// holding a player object (or none), its enabled flag and its program path;
// the per-type counts and first slots; the total. One lookup (At) with one
// error for every caller. A slot's player is reached through the slot's
// door (slot_door.h), which the table puts in front of every player it
// holds: every caller's commands pass it. Host thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "players/player.h"
#include "players/player_services.h"
#include "players/slot_door.h"

namespace kvo {

inline constexpr int kSlotCount = 21;  // player slots 0 to 20

template <class T>
using PerSlot = std::array<T, kSlotCount>;

class SlotTable {
 public:
  // The services and listener every player of the table is created with;
  // both must outlive the table.
  SlotTable(const PlayerServices& services, PlayerListener& listener) noexcept
      : services_(services), listener_(listener) {}
  // Releases the players in slot order.
  ~SlotTable();
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;

  static bool IsSlot(int slot) noexcept { return slot >= 0 && slot < kSlotCount; }
  // Throws VbError 9 "Subscript out of range" unless IsSlot.
  static void CheckSlot(int slot);

  // The player of the slot (its door). Throws VbError 9 "Subscript out of
  // range" for a number outside 0 to 20 and VbError 91 "Object variable or
  // With block variable not set" for an empty slot, as a call on a missing
  // player fails.
  SlotDoor& At(int slot) const;
  // The player of the slot (its door), or null (empty slot or no such slot).
  SlotDoor* Find(int slot) const noexcept;
  // The same, shared: a caller holds the player through a member call that
  // lets pending events run, in which the slot may be emptied or rebuilt.
  std::shared_ptr<SlotDoor> Hold(int slot) const noexcept;
  // What stands behind the slot's door: the kind's player, or its comeback
  // or forwarder; null for an empty slot.
  Player* FrontOf(int slot) const noexcept;

  // A new player of the type in the slot, with default properties; the old
  // player is released (and closes its program) before the new one exists.
  // Throws VbError 9 for a number outside 0 to 20.
  void Put(int slot, PlayerType type);
  // Puts a player made elsewhere (tests) behind the slot's door. Throws as Put.
  void Put(int slot, std::shared_ptr<Player> player);
  // Releases the slot's player (a released player closes its program).
  void Empty(int slot) noexcept;

  // Sets up the player of the slot as the `ordinal`-th (from 0) of the type,
  // from the kind's row: name, icon, index, handle, enabled flag and program
  // path in the kind's order. A slot whose program names another computer
  // gets the remote forwarder in front of its player. Throws as At; a kind
  // whose row lists no set-up leaves the slot as created.
  void SetUp(int slot, PlayerType type, int ordinal);
  // Puts the comeback (slot_comeback.h) in front of the player of a set-up
  // local slot whose kind comes back; nothing for another slot, or one that
  // has its comeback or forwarder.
  void ComeBack(int slot, PlayerType type);

  // The first slot of a type (0 CDJ .. 5 Custom).
  std::int16_t& FirstSlot(int type) noexcept;
  std::int16_t FirstSlot(int type) const noexcept { return const_cast<SlotTable*>(this)->FirstSlot(type); }
  // Runs body(slot, ordinal) for each slot of the type, in slot order.
  template <class Body>
  void ForSlotsOf(PlayerType type, Body body) const {
    const int count = gPlayerCount[static_cast<int>(type)];
    const int first = FirstSlot(static_cast<int>(type));
    if (count < 1 || first < 0) return;
    for (int slot = first; slot < first + count && slot < kSlotCount; ++slot) body(slot, slot - first);
  }

  const PlayerServices& Services() const noexcept { return services_; }

  // Each slot's door, in front of its player; none for an empty slot.
  PerSlot<std::shared_ptr<SlotDoor>> gPlayers{};
  PerSlot<bool> gPlayerEnabled{};
  PerSlot<std::string> gExe{};
  std::array<std::int16_t, kPlayerTypeCount> gPlayerCount{};
  std::int16_t gFirstCDJ = -1;
  std::int16_t gFirstAudrey = -1;
  std::int16_t gFirstWinamp = -1;
  std::int16_t gFirstWMP = -1;
  std::int16_t gFirstSliMP3 = -1;
  std::int16_t gFirstCustom = -1;
  std::int16_t gPlayerTotal = 0;
  // The highest slot in use, at least 0 (also before the first filling).
  std::int16_t gMaxPlayer = 0;

 private:
  PlayerServices services_;
  PlayerListener& listener_;
};

}  // namespace kvo
